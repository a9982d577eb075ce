#!/bin/sh
# Installs a build of libzu into a temporary prefix, checks that man 3 finds
# the installed reference for a name of every function family, builds the
# examples against that installed tree through find_package(zu) and through
# pkg-config libzu, runs each daemon step, and runs the server example with
# several clients at once, with clients that would hold it, and out of
# descriptors.
# Usage: check-examples.sh [BUILD_DIR]   (default build/default)
set -eu
. "$(dirname "$0")/temporary-install.sh"
pc_file=$(find "$prefix" -name libzu.pc | head -n 1)
libdir=$(dirname "$(dirname "$pc_file")")

echo "installed $build into a temporary prefix"
status=0

# Each name's page includes its family's page; man 3 shows the family for
# the first name of each.
man_dir=$prefix/share/man
families=""
for page in "$man_dir"/man3/*.3; do
  family=$(sed -n 's|^\.so man3/\(.*\)\.3$|\1|p' "$page")
  [ -n "$family" ] || continue
  case "$families " in *" $family "*) continue ;; esac
  families="$families $family"
  name=$(basename "$page" .3)
  if ! man -M "$man_dir" 3 "$name" 2>/dev/null | grep -q "^ *$family - "; then
    echo "  man 3 $name: FAILED (no page of $family)"
    status=1
  fi
done
echo "man 3 finds the page of each of the $(echo "$families" | wc -w) function families"
cmake -S "$root/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
echo "built daemon_c, daemon_c_static, daemon_cpp, server, client (C++) through find_package(zu)"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs libzu)
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -Werror "$root/examples/daemon.c" $flags -Wl,-rpath,"$libdir" -o "$work/daemon_c_pkgconfig"
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -Werror "$root/examples/daemon.cpp" $flags -Wl,-rpath,"$libdir" \
  -o "$work/daemon_cpp_pkgconfig"
# A static link: the archive and the private libraries, whose run path the
# .pc file carries; the program needs no libzu.so.
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$root/examples/daemon.c" $(pkg-config --cflags libzu) \
  "$(pkg-config --variable=libdir libzu)/libzu.a" $(pkg-config --static --libs-only-other libzu) \
  -o "$work/daemon_c_static_pkgconfig"
if readelf -d "$work/daemon_c_static_pkgconfig" | grep -q 'libzu\.so'; then
  echo "daemon_c_static_pkgconfig: FAILED (needs libzu.so)"
  status=1
fi
echo "built daemon_c_pkgconfig, daemon_cpp_pkgconfig, daemon_c_static_pkgconfig through pkg-config libzu"

expected='zuattach:1,"ims",3,0'
for program in "$work/cmake/daemon_c" "$work/cmake/daemon_c_static" "$work/cmake/daemon_cpp" \
  "$work/daemon_c_pkgconfig" "$work/daemon_cpp_pkgconfig" "$work/daemon_c_static_pkgconfig"; do
  name=$(basename "$program")
  if answer=$("$program" 2>/dev/null) && [ "$answer" = "$expected" ]; then
    echo "  $name: $answer"
  else
    echo "  $name: FAILED (printed: ${answer:-nothing})"
    status=1
  fi
done

# Clients the example client is not: perl (perl-base, on every Debian) on
# the abstract socket. "flood NAME MIB": one message of MIB MiB without its
# NUL, until the server stops reading; prints the bytes sent. "idle NAME":
# sends nothing, waits until the server closes; prints the seconds it took.
# "hold NAME COUNT SECONDS": COUNT connections that send nothing, for
# SECONDS. Each waits up to 5 s for the server to listen, and gives up
# after 20 s.
raw_client() {
  perl -MSocket -MFcntl -e '
    my ($mode, $name, @args) = @ARGV;
    $SIG{PIPE} = "IGNORE";
    alarm 20;
    sub connected {
      for (1 .. 250) {
        socket(my $s, AF_UNIX, SOCK_STREAM, 0) or die "socket: $!";
        fcntl($s, F_SETFL, O_NONBLOCK) if $_[0];
        return $s if connect($s, pack_sockaddr_un("\0$name"));
        return undef unless $!{ECONNREFUSED};
        select(undef, undef, undef, 0.02);
      }
      return undef;
    }
    if ($mode eq "flood") {
      my $s = connected(0) or die "connect: $!";
      my ($block, $sent) = ("x" x 65536, 0);
      while ($sent < $args[0] * 1048576) { my $n = syswrite($s, $block) or last; $sent += $n; }
      print "$sent\n";
    } elsif ($mode eq "idle") {
      my $s = connected(0) or die "connect: $!";
      my $start = time;
      1 while sysread($s, my $buffer, 4096);
      print time - $start, "\n";
    } else {
      my @held = grep { defined } map { connected(1) } 1 .. $args[0];
      sleep $args[1];
    }' "$@"
}

# Three clients at once, each sending a short line, a line of 1019
# characters (received in pieces and put back together), a command to the
# IPsec daemon, a line of a type the builder refuses and an unknown one; beside them a client that sends
# 64 MiB without a NUL and one that sends nothing, both dropped (idle
# time-out 2 s) while the others are served and the server stays small;
# then SIGTERM, after which the server ends its client threads and exits.
server_name="zu_example_$$"
"$work/cmake/server" "$server_name" 2 >"$work/server.out" 2>"$work/server.log" &
server=$!
attach='zuattach=1,"ims",3,"epdg.example.net",0,1,0,0'
long="+zuikedecryptadd:1,$(printf '%01000d' 0)"
ipsec='ipsecattach=1,0,3,0,"epdg.example.net","0001@nai.example.org",1'
refused='zuimscfg=1,1,0,1,0,1,0'
clients=""
for client in 1 2 3; do
  "$work/cmake/client" "$server_name" "$attach" "$long" "$ipsec" "$refused" "zunothing=1" >"$work/client$client.out" 2>/dev/null &
  clients="$clients $!"
done
raw_client flood "$server_name" 64 >"$work/flood.out" 2>&1 &
clients="$clients $!"
raw_client idle "$server_name" >"$work/idle.out" 2>/dev/null &
clients="$clients $!"
for client in $clients; do wait "$client" || true; done
server_peak_kib=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$server/status" 2>/dev/null)
kill -TERM "$server" 2>/dev/null || true  # gone already: its status tells
server_status=0
wait "$server" || server_status=$?
printf '%s\n%s\n%s\n%s\n%s\n' "$attach" "$long" "$ipsec" "error:refused" "error:unknown line" >"$work/expected.out"
for client in 1 2 3; do
  if cmp -s "$work/client$client.out" "$work/expected.out"; then
    echo "  client $client: 5 answers, the long line whole"
  else
    echo "  client $client: FAILED"
    diff "$work/expected.out" "$work/client$client.out" | head -5 || true
    status=1
  fi
done
if grep -q "dropped: a message longer than 4096 characters" "$work/server.log" &&
  [ "${server_peak_kib:-999999}" -lt 32768 ]; then
  echo "  flood client: dropped after $(cat "$work/flood.out") bytes; server peak $server_peak_kib KiB"
else
  echo "  flood client: FAILED (sent $(cat "$work/flood.out"), server peak ${server_peak_kib:-unknown} KiB)"
  status=1
fi
idle_seconds=$(cat "$work/idle.out")
if grep -q "dropped: no whole message in 2 s" "$work/server.log" && [ "$idle_seconds" -ge 2 ] 2>/dev/null &&
  [ "$idle_seconds" -le 10 ]; then
  echo "  idle client: dropped after ${idle_seconds} s"
else
  echo "  idle client: FAILED (closed after ${idle_seconds:-?} s)"
  status=1
fi
if [ "$server_status" -eq 0 ] && [ "$(cat "$work/server.out")" = "served 5 clients, 15 lines" ]; then
  echo "  server: $(cat "$work/server.out"), shut down on SIGTERM"
else
  echo "  server: FAILED (exit status $server_status, printed: $(cat "$work/server.out"))"
  tail -20 "$work/server.log"
  status=1
fi

# Out of descriptors: under a limit of 12, 16 clients that hold on. The
# server pauses between tries instead of spinning on the readable listener:
# over 2 s it uses well under half a second of CPU.
server_name="zu_example_fds_$$"
# shellcheck disable=SC3045 # dash, the sh here, has ulimit -n
(ulimit -n 12 && exec "$work/cmake/server" "$server_name" 30) >/dev/null 2>"$work/server_fds.log" &
server=$!
raw_client hold "$server_name" 16 4 &
holder=$!
sleep 0.5
ticks() { awk '{ print $14 + $15 }' "/proc/$server/stat" 2>/dev/null || echo 0; }
before=$(ticks)
sleep 2
used=$(($(ticks) - before))
limit=$(($(getconf CLK_TCK) / 2))
wait "$holder" || true
kill -TERM "$server" 2>/dev/null || true
server_status=0
wait "$server" || server_status=$?
if grep -q "accept: Too many open files" "$work/server_fds.log" && [ "$used" -lt "$limit" ] &&
  [ "$server_status" -eq 0 ]; then
  echo "  out of descriptors: $used ticks of CPU in 2 s (under $limit), shut down on SIGTERM"
else
  echo "  out of descriptors: FAILED ($used ticks of CPU in 2 s, limit $limit; exit status $server_status)"
  tail -5 "$work/server_fds.log"
  status=1
fi
exit $status

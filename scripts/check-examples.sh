#!/bin/sh
# Installs a build of libzu into a temporary prefix, checks that man 3 finds
# the installed reference for a name of every function family, builds the
# examples against that installed tree through find_package(zu) and through
# pkg-config libzu, and runs each of them.
# Usage: check-examples.sh [BUILD_DIR]   (default build/default)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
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
echo "built daemon_c, daemon_c_static, daemon_cpp through find_package(zu)"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs libzu)
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -Werror "$root/examples/daemon.c" $flags -Wl,-rpath,"$libdir" -o "$work/daemon_c_pkgconfig"
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -Werror "$root/examples/daemon.cpp" $flags -Wl,-rpath,"$libdir" \
  -o "$work/daemon_cpp_pkgconfig"
echo "built daemon_c_pkgconfig, daemon_cpp_pkgconfig through pkg-config libzu"

expected='zuattach:1,"ims",3,0'
for program in "$work/cmake/daemon_c" "$work/cmake/daemon_c_static" "$work/cmake/daemon_cpp" \
  "$work/daemon_c_pkgconfig" "$work/daemon_cpp_pkgconfig"; do
  name=$(basename "$program")
  if answer=$("$program" 2>/dev/null) && [ "$answer" = "$expected" ]; then
    echo "  $name: $answer"
  else
    echo "  $name: FAILED (printed: ${answer:-nothing})"
    status=1
  fi
done
exit $status

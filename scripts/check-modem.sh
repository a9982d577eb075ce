#!/bin/sh
# Installs a build of libzu into a temporary prefix, builds the modem example
# (examples/modem_daemon.c) against it and runs it under the installed
# zu modem with the scripts of examples/modem/: the typical exchange, a
# wrong expectation, a modem that is not ready at first, and five refused
# writes; the exchange's log capture read back by zu log and replayed; the
# example suite (examples/modem/suite/ and the scripts beside it) with its
# JUnit file checked against the JUnit schema. Then the exchange once more
# with the daemon under valgrind and with the daemon built with ASan.
# Usage: check-modem.sh [BUILD_DIR]   (default build/default)
set -eu
. "$(dirname "$0")/temporary-install.sh"
cmake -S "$root/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" --target modem_daemon >/dev/null
echo "installed $build into a temporary prefix, built modem_daemon through find_package(zu)"

zu=$prefix/bin/zu
scripts=$root/examples/modem
device=/dev/zu_modem
status=0

# run NAME EXPECTED_STATUS [ZU_OPTIONS...] -- DAEMON...: zu modem with
# examples/modem/NAME.txt; its output in $work/NAME.out and .err.
run() {
  name=$1 expected=$2
  shift 2
  got=0
  "$zu" modem --device "$device" --script "$scripts/$name.txt" "$@" >"$work/$name.out" 2>"$work/$name.err" || got=$?
  if [ "$got" -ne "$expected" ]; then
    echo "  $name: FAILED (exit status $got, not $expected)"
    tail -5 "$work/$name.err"
    status=1
    return 1
  fi
}
# has NAME FILE TEXT: FILE of the run NAME holds the line TEXT.
has() {
  if ! grep -qF -- "$3" "$work/$1.$2"; then
    echo "  $1: FAILED (no line \"$3\" in its $2)"
    status=1
    return 1
  fi
}

daemon=$work/cmake/modem_daemon
if run exchange 0 -- "$daemon" "$device" && has exchange out 'RSP_DETACH'; then
  echo "  exchange: 3 commands answered"
fi
if run wrong-answer 1 -- "$daemon" "$device" &&
  has wrong-answer err 'zu modem: line 4: expected [zuattach:1,"ims",3,1], got [zuattach:1,"ims",3,0]'; then
  echo "  wrong-answer: exit status 1, $(grep -F 'line 4' "$work/wrong-answer.err")"
fi
if run not-ready 0 -- "$daemon" "$device" && has not-ready out 'modem state query: 1, not ready' &&
  has not-ready out 'modem state query: 2, ready'; then
  echo "  not-ready: the open waited for the modem, then the command was answered"
fi
if run fail-writes 0 -- "$daemon" "$device" && has fail-writes err 'exited with status 2'; then
  echo "  fail-writes: $(grep -c 'write failed: EIO' "$work/fail-writes.out") writes refused, the daemon exited with status 2"
fi

# The exchange's log capture: zu log pairs each command with its answer, and
# the script made from it replays.
if run exchange 0 --log "$work/exchange.log" -- "$daemon" "$device" &&
  "$zu" log --summary "$work/exchange.log" >"$work/exchange.summary" &&
  [ "$(grep -c ' modem .* ms$' "$work/exchange.summary")" -eq 3 ] &&
  "$zu" modem --script-from "$work/exchange.log" >"$work/replay.txt" &&
  "$zu" modem --device "$device" --script "$work/replay.txt" -- "$daemon" "$device" >/dev/null 2>&1; then
  echo "  exchange --log: zu log pairs 3 commands with their answers; the script made from it replays"
else
  echo "  exchange --log: FAILED"
  status=1
fi

# The example suite passes; with wrong-answer beside it, that one fails, and
# the JUnit file says so in the schema's form.
got=0
"$zu" modem --suite -j 4 --device "$device" "$scripts/suite" "$scripts/exchange.txt" "$scripts/not-ready.txt" \
  "$scripts/fail-writes.txt" -- "$daemon" "$device" >"$work/suite.out" 2>&1 || got=$?
if [ "$got" -eq 0 ] && grep -qx '6 passed, 0 failed' "$work/suite.out"; then
  echo "  suite: $(tail -n 1 "$work/suite.out")"
else
  echo "  suite: FAILED (exit status $got)"
  cat "$work/suite.out"
  status=1
fi
got=0
"$zu" modem --suite -j 4 --junit "$work/junit.xml" --device "$device" "$scripts/suite" "$scripts" \
  -- "$daemon" "$device" >"$work/all.out" 2>&1 || got=$?
if [ "$got" -eq 1 ] && grep -q '^FAIL  wrong-answer ' "$work/all.out" &&
  xmllint --noout --schema "$root/tests/tool/modem/junit.xsd" "$work/junit.xml" 2>"$work/junit.err"; then
  echo "  suite with wrong-answer: exit status 1, its JUnit file valid against the schema"
else
  echo "  suite with wrong-answer: FAILED (exit status $got)"
  cat "$work/all.out" "$work/junit.err"
  status=1
fi

if command -v valgrind >/dev/null; then
  if run exchange 0 -- valgrind -q --error-exitcode=99 --leak-check=full "$daemon" "$device" &&
    has exchange out 'RSP_DETACH'; then
    echo "  exchange with the daemon under valgrind: no errors"
  fi
fi
libdir=$(dirname "$(dirname "$(find "$prefix" -name libzu.pc | head -n 1)")")
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c99 -g -fsanitize=address,undefined -fno-sanitize-recover=all "$root/examples/modem_daemon.c" \
  $(pkg-config --cflags --libs libzu) -Wl,-rpath,"$libdir" -o "$work/modem_daemon_asan"
if run exchange 0 -- "$work/modem_daemon_asan" "$device" && has exchange out 'RSP_DETACH'; then
  echo "  exchange with the daemon built with ASan and UBSan: no errors"
fi
exit $status

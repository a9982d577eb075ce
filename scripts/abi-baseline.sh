#!/bin/sh
# The ABI baselines of libzu.so: one abidw dump per build preset, kept in
# tests/abi/baselines/PRESET.abi.
#   abi-baseline.sh check PRESET...   abidiff each build against its baseline
#   abi-baseline.sh update PRESET...  write each build's dump as its baseline
# Any change of the exported functions, data objects or the types they reach
# fails the check until the baseline is updated on purpose.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mode=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The types that the public headers and the target's C library headers
# declare (an opaque record stays opaque), without source locations,
# parameter names, build folders or type numbering that shift with unrelated
# edits; translation units are named by their path in the repository.
dump() {  # preset output
  build=$root/build/$1
  cc=$(sed -n 's/^set(CMAKE_C_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCCompiler.cmake)
  time_h=$(echo '#include <time.h>' | "$cc" -E -H -x c - 2>&1 >/dev/null | sed -n '1s/^\. //p')
  [ -n "$time_h" ] || { echo "$1: no C library headers for $cc" >&2; exit 1; }
  libc_headers=$(dirname "$time_h")
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --no-parameter-names \
    --type-id-style hash --exported-interfaces-only --drop-private-types \
    --headers-dir "$root/include/zu" --headers-dir "$libc_headers" \
    "$build/src/libzu.so" | sed -e "s|path='$root/|path='|" > "$2"
}

status=0
for preset in "$@"; do
  baseline=$root/tests/abi/baselines/$preset.abi
  case $mode in
    update)
      dump "$preset" "$baseline"
      echo "$preset: baseline written"
      ;;
    check)
      dump "$preset" "$work/$preset.abi"
      if abidiff "$baseline" "$work/$preset.abi" > "$work/$preset.diff"; then
        echo "$preset: ABI matches its baseline"
      else
        cat "$work/$preset.diff"
        echo "$preset: ABI differs from tests/abi/baselines/$preset.abi (make abi-update if intended)"
        status=1
      fi
      ;;
    *) echo "usage: $0 check|update PRESET..." >&2; exit 2 ;;
  esac
done
exit $status

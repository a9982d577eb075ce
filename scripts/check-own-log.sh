#!/bin/sh
# Checks that every library file logs through ZU_OWN_LOG (src/log/own_log.h),
# which keeps errno, and never through the public ZU_LOG or the print slots:
# a file in SRC_DIR fails when it calls ZU_LOG (only own_log.h builds on it),
# calls a slot of zu_print_lv (only log/print.cpp, which sets them, names
# them), defines or undefines ZU_LOG (the public name keeps its meaning), or
# calls ZU_OWN_LOG without including log/own_log.h itself.
# Prints each offending line; exit status 1 when there is one.
# Usage: check-own-log.sh [SRC_DIR]   (default src)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$root/src}
status=0

# report WHY PATTERN EXCEPT: the lines of src matching PATTERN (an extended
# regular expression), outside the file EXCEPT (a path under src).
report() {
  found=$(cd "$src" && grep -rnE --include='*.h' --include='*.cpp' "$2" . | grep -v "^\./$3:" || true)
  if [ -n "$found" ]; then
    echo "$1:"
    echo "$found" | sed 's/^/  /'
    status=1
  fi
}

report "the public ZU_LOG, which may change errno (log with ZU_OWN_LOG of log/own_log.h)" \
  '(^|[^A-Za-z0-9_])ZU_LOG[[:space:]]*\(' log/own_log.h
report "a print slot called directly (log with ZU_OWN_LOG of log/own_log.h)" \
  'zu_print_lv[[:space:]]*\[' log/print.cpp
report "ZU_LOG given another meaning" \
  '#[[:space:]]*(define|undef)[[:space:]]+ZU_LOG([^A-Za-z0-9_]|$)' ''
for file in $(cd "$src" && grep -rlE --include='*.h' --include='*.cpp' 'ZU_OWN_LOG[[:space:]]*\(' .); do
  [ "$file" = ./log/own_log.h ] && continue
  if ! grep -q '^#include "log/own_log.h"' "$src/$file"; then
    echo "ZU_OWN_LOG without #include \"log/own_log.h\": ${file#./}"
    status=1
  fi
done
exit $status

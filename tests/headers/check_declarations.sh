#!/bin/sh
# Compares the functions a shared library exports with the functions its
# public headers declare (as the C compiler sees them through zu/zu.h), checks
# that every exported data object is declared, and prints every difference.
# Usage: check_declarations.sh CC INCLUDE_DIR LIBRARY [PLATFORM_NAME...]
# PLATFORM_NAMEs are exported stand-ins for platform functions; no header of
# the library declares them.
set -eu
cc=$1
include=$2
library=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%s\n' "$@" | sort -u > "$work/platform"
nm -D --defined-only "$library" | sed 's/@.*//' > "$work/symbols"
awk '$2 ~ /^[TWi]$/ {print $3}' "$work/symbols" | sort -u | comm -23 - "$work/platform" > "$work/exported"
awk '$2 ~ /^[BDRV]$/ {print $3}' "$work/symbols" | sort -u > "$work/objects"

# gcc -aux-info writes one prototype per declared function, headed by the
# file it came from: "/* .../zu/log.h:71:NC */ extern void zu_log_enable (void);"
printf '#include "zu/zu.h"\n' > "$work/all.c"
"$cc" -std=c99 -fsyntax-only -I"$include" -aux-info "$work/aux" "$work/all.c"
grep "$include/zu/" "$work/aux" | sed -e 's@^/\*[^*]*\*/ *@@' -e 's/ *(.*//' -e 's/.*[ *]//' |
  sort -u > "$work/declared"

comm -23 "$work/exported" "$work/declared" | sed 's/^/exported but not declared: /' > "$work/diff"
comm -13 "$work/exported" "$work/declared" | sed 's/^/declared but not exported: /' >> "$work/diff"

# Each exported object must be usable through the headers alone.
{
  printf '#include "zu/zu.h"\n'
  sed 's/.*/const void *use_&(void) { return \&&; }/' "$work/objects"
} > "$work/objects.c"
if ! "$cc" -std=c99 -Werror -fsyntax-only -I"$include" "$work/objects.c" 2> "$work/objects.err"; then
  sed 's/^/exported object not declared: /' "$work/objects.err" >> "$work/diff"
fi

if [ -s "$work/diff" ]; then
  cat "$work/diff"
  exit 1
fi
echo "$(wc -l < "$work/exported") exported functions declared, $(wc -l < "$work/objects") objects declared"

#!/bin/sh
# The reference build fails on an export without documentation: a copy of
# the headers with one undocumented function, macro, type or data object
# added must make Doxygen fail, naming it.
# Usage: check_documented.sh DOXYGEN DOXYFILE INCLUDE_DIR
set -eu
doxygen=$1
doxyfile=$2
include=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for case in 'zu_undocumented_function|ZU_API int zu_undocumented_function(void);' \
  'ZU_UNDOCUMENTED_MACRO|#define ZU_UNDOCUMENTED_MACRO 1' \
  'zu_undocumented_type|typedef int zu_undocumented_type;' \
  'zu_undocumented_data|ZU_API extern int zu_undocumented_data;'; do
  name=${case%%|*}
  rm -rf "$work/zu" "$work/out"
  cp -R "$include/zu" "$work/zu"
  sed -i "/^ZU_END_DECLS/i ${case#*|}" "$work/zu/io.h"
  if { cat "$doxyfile"; printf 'INPUT = %s\nOUTPUT_DIRECTORY = %s\n' "$work/zu" "$work/out"; } |
    "$doxygen" - >"$work/log" 2>&1; then
    echo "$name: Doxygen passed"
    status=1
  elif ! grep -q "$name.*is not documented" "$work/log"; then
    echo "$name: Doxygen failed without naming it:"
    cat "$work/log"
    status=1
  fi
done
exit $status

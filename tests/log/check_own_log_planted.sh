#!/bin/sh
# scripts/check-own-log.sh fails on a library file that logs past ZU_OWN_LOG:
# a copy of src/ with one such file added must fail the check, naming it.
# Usage: check_own_log_planted.sh CHECK_SCRIPT SRC_DIR
set -eu
check=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for case in 'public_log|#include "zu/log.h"|void f() { ZU_LOG(1, ZU_LOG_INFO, "[X]", 1, "x"); }' \
  'slot_call|#include "zu/log.h"|void f() { zu_print_lv[1](ZU_LOG_INFO, ZU_LOG_TAG, "[X]", 1, "x"); }' \
  'redefined|#include "zu/log.h"|#undef ZU_LOG' \
  'own_log_unincluded|#include "zu/log.h"|void f() { ZU_OWN_LOG(1, ZU_LOG_INFO, "[X]", 1, "x"); }'; do
  name=${case%%|*}
  body=${case#*|}
  rm -rf "$work/src"
  cp -R "$src" "$work/src"
  printf '%s\n%s\n' "${body%%|*}" "${body#*|}" >"$work/src/util/$name.cpp"
  if "$check" "$work/src" >"$work/out" 2>&1; then
    echo "$name: the check passed"
    status=1
  elif ! grep -q "$name.cpp" "$work/out"; then
    echo "$name: the check failed without naming the file:"
    cat "$work/out"
    status=1
  fi
done
exit $status

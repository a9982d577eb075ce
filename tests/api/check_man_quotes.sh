#!/bin/sh
# Renders the log family's man page with groff: the header's double quotes
# come out as double quotes, where Doxygen alone prints single ones.
# Usage: check_man_quotes.sh MAN3_DIR
set -eu
page=$(groff -man -Tutf8 -P-c -P-b -P-u "$1/zu_log.3")
status=0
for expected in '#define ZU_LOG_TAG   "[duri_va]"' 'ZU_LOG_INFO, "[SKT]", 1, "connected fd:%d", fd)'; do
  if ! printf '%s\n' "$page" | grep -qF -- "$expected"; then
    echo "zu_log.3 lacks: $expected"
    status=1
  fi
done
exit $status

#!/bin/sh
# Compares the dynamic symbols that a shared library defines with the global
# names of its linker version script, and prints every difference.
set -eu
library=$1
script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sed -e 's@/\*.*\*/@@g' "$script" | sed -n '/global:/,/local:/p' |
  grep -o '[A-Za-z_][A-Za-z0-9_]*;' | tr -d ';' | sort -u > "$work/expected"
nm -D --defined-only "$library" | awk '$2 != "A" {print $3}' | sed 's/@.*//' | sort -u > "$work/actual"

comm -23 "$work/expected" "$work/actual" | sed 's/^/missing export: /' > "$work/diff"
comm -13 "$work/expected" "$work/actual" | sed 's/^/unexpected export: /' >> "$work/diff"
if [ -s "$work/diff" ]; then
  cat "$work/diff"
  exit 1
fi
echo "exports match the version script: $(wc -l < "$work/expected") names"

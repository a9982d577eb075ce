#!/bin/sh
# Checks that Android.bp parses and is formatted as bpfmt writes it: bpfmt
# prints the difference, so any output (or a parse error) fails the check.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
diff=$(bpfmt -d "$root/Android.bp")
if [ -n "$diff" ]; then
  echo "Android.bp is not formatted; bpfmt -w Android.bp gives:"
  echo "$diff"
  exit 1
fi
echo "Android.bp: parses and is formatted"

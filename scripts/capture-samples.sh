#!/bin/sh
# Writes the sample device logs of examples/ with a build's zu_capture: the
# full exchange as adb logcat prints it (threadtime), once from a build that
# is not a release build and once from a release ("user") build.
# Usage: capture-samples.sh [BUILD_DIR]   (default build/default)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
capture=$build/tools/zu/capture/zu_capture
"$capture" > "$root/examples/logcat.txt"
"$capture" --release > "$root/examples/logcat-release.txt"
echo "wrote examples/logcat.txt and examples/logcat-release.txt"

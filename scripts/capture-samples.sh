#!/bin/sh
# Writes the sample device logs of examples/ with a build's zu_capture: the
# full exchange as adb logcat prints it (threadtime), once from a build that
# is not a release build and once from a release ("user") build; and the
# diagram and the HTML report of the first, which the README shows.
# Usage: capture-samples.sh [BUILD_DIR]   (default build/default)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
capture=$build/tools/zu/capture/zu_capture
"$capture" > "$root/examples/logcat.txt"
"$capture" --release > "$root/examples/logcat-release.txt"
# From the top of the tree, so that the diagram names the capture by its
# path in the repository.
(cd "$root" && "$build/tools/zu/zu" log --svg examples/logcat.svg --html examples/logcat.html examples/logcat.txt > /dev/null)
echo "wrote examples/logcat.txt, examples/logcat-release.txt, examples/logcat.svg and examples/logcat.html"

#!/bin/sh
# Runs the demo exchange of a build: zu demo, with the library's log lines
# (standard error on a host) shown among its steps.
# Usage: demo.sh BUILD_DIR
set -eu
build=${1:?usage: demo.sh BUILD_DIR}
exec "$build/tools/zu/zu" demo 2>&1

# Sourced by the scripts that check an installed tree: installs the build
# named by $1 (default build/default) into a temporary prefix that is removed
# on exit. Sets root, build, work and prefix.
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

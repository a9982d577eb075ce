#!/bin/sh
# Checks Android.bp against the CMake build in BUILD (its compile_commands.json):
# it parses and is formatted as bpfmt writes it, and its library and tool
# modules compile the same sources with the same flags as CMake's.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

diff=$(bpfmt -d "$root/Android.bp")
if [ -n "$diff" ]; then
  echo "Android.bp is not formatted; bpfmt -w Android.bp gives:"
  echo "$diff"
  exit 1
fi

# "module property value" for every string of a list property of Android.bp
# (bpfmt's layout: one module per block, list items one per line), and for
# cpp_std as the -std= flag it stands for. Lists nested in target: count
# for their module: this build is a host build.
awk '
  /^[a-z_]+ \{$/ { module = "" }
  /^    name: "/ { split($0, q, "\""); module = q[2] }
  /^ *cpp_std: "/ { split($0, q, "\""); print module, "cflags", "-std=" q[2] }
  /^ *[a-z_]+: \[/ { property = $1; sub(":", "", property) }
  property != "" {
    line = $0
    while (match(line, /"[^"]*"/)) {
      print module, property, substr(line, RSTART + 1, RLENGTH - 2)
      line = substr(line, RSTART + RLENGTH)
    }
  }
  property != "" && /\]/ { property = "" }
' "$root/Android.bp" > "$work/bp"

# "file command" of every compile of CMake's build, with paths of the repository.
awk '
  /"command": / { command = $0 }
  /"file": / { file = $0; print file " " command }
' "$build/compile_commands.json" |
  sed -e 's/^ *"file": "\([^"]*\)",\{0,1\} *"command": "\(.*\)",$/\1 \2/' -e "s|$root/||g" > "$work/cmake"

# Flags that each build system sets its own way: position independence
# (Soong chooses it per module), NDEBUG (from the build type), and the
# workaround for a false -Wrestrict of gcc 12 (Soong compiles with clang).
build_system_flags='^-f(PIC|PIE)$|^-DNDEBUG$|^-Wno-restrict$'

status=0
compare() {  # what expected actual
  if ! diff -u "$2" "$3" > "$work/diff"; then
    echo "Android.bp and CMake differ in $1 (- Android.bp, + CMake):"
    sed -n '3,$p' "$work/diff" | grep '^[-+]'
    status=1
  fi
}
check_module() {  # label bp_module source_folder_regex cmake_target
  # Only the compiles of the CMake target itself: tests may compile a source of it too.
  grep -F "CMakeFiles/$4.dir/" "$work/cmake" > "$work/cmake_target"
  # Android.bp's source patterns are globs: the shell expands them unquoted.
  for property in srcs exclude_srcs; do
    grep -E "^$2 $property " "$work/bp" | cut -d' ' -f3 |
      while read -r pattern; do (cd "$root" && ls $pattern); done | sort -u > "$work/bp_$property"
  done
  comm -23 "$work/bp_srcs" "$work/bp_exclude_srcs" > "$work/bp_sources"
  grep -E "^$3[^ ]*\.cpp " "$work/cmake_target" | cut -d' ' -f1 | sort -u > "$work/cmake_sources"
  compare "the sources of $1" "$work/bp_sources" "$work/cmake_sources"
  grep -E "^$2 (cflags|cppflags) " "$work/bp" | cut -d' ' -f3 | sort -u > "$work/bp_flags"
  grep -E "^$3[^ ]*\.cpp " "$work/cmake_target" | cut -d' ' -f2- | tr ' ' '\n' |
    grep -E '^-(W|f|D|std=)' | grep -vE "$build_system_flags" | sort -u > "$work/cmake_flags"
  compare "the flags of $1" "$work/bp_flags" "$work/cmake_flags"
}
check_module "the library" libzu_defaults 'src/' zu_objects
check_module "the tool" zu 'tools/zu/' zu_tool
check_module "the tool's common part" libzu_tool_common 'tools/zu/common/' zu_tool_common
check_module "the log reader" libzu_logread 'tools/zu/logread/' zu_logread
check_module "zu log's outputs" libzu_log_outputs 'tools/zu/log/' zu_log_outputs
check_module "zu log's export" libzu_log_export 'tools/zu/log/export/' zu_log_export
[ $status -eq 0 ] && echo "Android.bp: parses, is formatted, same sources and flags as CMake"
exit $status

#!/bin/sh
# Runs a command where the kernel starts 64-bit ARM and 32-bit ARM programs
# (and 32-bit x86 ones, on a host that is not x86-64) through qemu: what the cross suites need for the programs that
# tests start themselves (death tests, child processes, the zu tool).
#   with-qemu-binfmt.sh COMMAND [ARGUMENT...]
# It re-runs itself in a new user and mount namespace, mounts a private
# binfmt_misc instance there and registers qemu in it, so the host's own
# binfmt_misc is never touched.
set -eu

if [ "${1:-}" != --in-private-namespace ]; then
  exec unshare --user --map-root-user --mount "$0" --in-private-namespace "$@"
fi
shift

binfmt=/proc/sys/fs/binfmt_misc
mount -t binfmt_misc binfmt_misc "$binfmt"

# An ELF header of an executable or a shared object of one machine, of one
# class (1: 32-bit, 2: 64-bit), little-endian: the magic and mask that
# binfmt_misc matches against the first 20 bytes of a program.
# F: the interpreter is opened now, so it is found inside any mount or root.
register() {  # name class machine interpreter
  magic="\\x7fELF\\x0$2\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x$3\\x00"
  mask="\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff"
  printf ':%s:M::%s:%s:%s:F\n' "$1" "$magic" "$mask" "$(command -v "$4")" > "$binfmt/register"
}
register zu-aarch64 2 b7 qemu-aarch64
register zu-arm 1 28 qemu-arm
# An x86-64 kernel runs 32-bit x86 programs itself (see cmake/toolchains/i386.cmake).
[ "$(uname -m)" = x86_64 ] || register zu-i386 1 03 qemu-i386

exec "$@"

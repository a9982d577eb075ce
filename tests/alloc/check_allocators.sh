#!/bin/sh
# The allocation-failure program sees every allocation of the library only if
# the library allocates with malloc, calloc and realloc alone: prints every
# other allocator the shared library calls, and fails if there is one.
set -eu
library=$1
others=$(nm -D --undefined-only "$library" | awk '{print $2}' | sed 's/@.*//' |
  grep -E '^(_Znw|_Zna|aligned_alloc$|posix_memalign$|memalign$|valloc$|pvalloc$|reallocarray$|strndup$|__strdup$|asprintf$)' || true)
if [ -n "$others" ]; then
  echo "$others" | sed 's/^/allocator outside the malloc family: /'
  exit 1
fi
echo "allocates with the malloc family only"

# 32-bit x86: ILP32 with a 32-bit time_t, 4-byte alignment of 8-byte integers.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZU_TRIPLET i686-linux-gnu)
set(ZU_MULTIARCH i386-linux-gnu)
# An x86-64 kernel runs 32-bit x86 programs itself, which is closer to a device
# than qemu-i386: qemu-i386 7.2 loses the thread pointer across a signal
# handler, so pthread_self() names another thread after a handled signal.
if(CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(ZU_QEMU "")
else()
  set(ZU_QEMU qemu-i386)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)

# 32-bit x86: ILP32 with a 32-bit time_t, 4-byte alignment of 8-byte integers.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZU_TRIPLET i686-linux-gnu)
set(ZU_MULTIARCH i386-linux-gnu)
set(ZU_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)

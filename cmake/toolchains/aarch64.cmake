# 64-bit ARM (arm64-v8a): LP64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZU_TRIPLET aarch64-linux-gnu)
set(ZU_MULTIARCH aarch64-linux-gnu)
set(ZU_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)

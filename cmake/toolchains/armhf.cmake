# 32-bit ARM (armeabi-v7a): ILP32 with a 32-bit time_t.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ZU_TRIPLET arm-linux-gnueabihf)
set(ZU_MULTIARCH arm-linux-gnueabihf)
set(ZU_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)

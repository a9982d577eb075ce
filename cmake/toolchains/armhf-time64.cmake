# 32-bit ARM with glibc's 64-bit time_t and file offsets: ILP32 where time_t,
# timeval.tv_usec and off_t are 64-bit while long stays 32-bit.
include(${CMAKE_CURRENT_LIST_DIR}/armhf.cmake)
set(CMAKE_C_FLAGS_INIT "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")

# Common part of the cross toolchains: Debian's cross compiler ZU_TRIPLET-g++,
# the target's libraries from the multiarch folder ZU_MULTIARCH (the :arch
# packages of libc6, liblog, libcutils and GoogleTest), and the target's
# programs run through qemu. qemu gets no -L: the target's multiarch libc6
# already puts its loader where the programs look for it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZU_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZU_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZU_MULTIARCH})
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZU_QEMU})
# pkg-config (which find modules such as OpenSSL's ask first) reads the
# target's .pc files, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ZU_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)

# liblog and libcutils: the Android platform's own libraries. On a Linux host
# they come from Debian (android-liblog-dev, android-libcutils-dev), which puts
# the headers in an android/ include folder and the libraries in an android/
# subfolder of the multiarch library folder.
find_path(ZU_ANDROID_INCLUDE_DIR android/log.h PATH_SUFFIXES android REQUIRED)
find_path(ZU_CUTILS_INCLUDE_DIR cutils/sockets.h
  HINTS ${ZU_ANDROID_INCLUDE_DIR} PATH_SUFFIXES android REQUIRED)
find_library(ZU_LIBLOG NAMES log PATH_SUFFIXES android REQUIRED)
find_library(ZU_LIBCUTILS NAMES cutils PATH_SUFFIXES android REQUIRED)

add_library(zu_android_log UNKNOWN IMPORTED)
set_target_properties(zu_android_log PROPERTIES
  IMPORTED_LOCATION ${ZU_LIBLOG}
  INTERFACE_INCLUDE_DIRECTORIES ${ZU_ANDROID_INCLUDE_DIR})
add_library(zu_android_cutils UNKNOWN IMPORTED)
set_target_properties(zu_android_cutils PROPERTIES
  IMPORTED_LOCATION ${ZU_LIBCUTILS}
  INTERFACE_INCLUDE_DIRECTORIES ${ZU_CUTILS_INCLUDE_DIR})

# The libraries live outside the loader's default path: record their folder
# in the run path of everything that links them.
get_filename_component(ZU_ANDROID_LIBDIR ${ZU_LIBLOG} DIRECTORY)

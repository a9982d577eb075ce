# Installs the headers, both libraries, a CMake package (find_package(zu)
# gives zu::zu and zu::zu_static), the pkg-config file libzu.pc and the
# preload library of zu modem.
include(CMakePackageConfigHelpers)

install(DIRECTORY include/zu DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS zu zu_static EXPORT zuTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The static library's users link liblog and libcutils themselves.
set_property(TARGET zu_static APPEND PROPERTY
  INTERFACE_LINK_LIBRARIES $<INSTALL_INTERFACE:${ZU_LIBLOG}> $<INSTALL_INTERFACE:${ZU_LIBCUTILS}>)

set(ZU_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zu)
install(EXPORT zuTargets NAMESPACE zu:: DESTINATION ${ZU_CMAKE_DIR})
configure_package_config_file(cmake/zuConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zuConfig.cmake INSTALL_DESTINATION ${ZU_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zuConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zuConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zuConfigVersion.cmake
  DESTINATION ${ZU_CMAKE_DIR})

# The prefix is found from the .pc file's own place, so the tree can move.
file(RELATIVE_PATH ZU_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZU_PC_TO_PREFIX "${ZU_PC_TO_PREFIX}")
configure_file(cmake/libzu.pc.in ${CMAKE_CURRENT_BINARY_DIR}/libzu.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/libzu.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Outside the loader's path: nothing links it, zu modem preloads it.
if(TARGET zu_modem_preload)
  install(TARGETS zu_modem_preload LIBRARY DESTINATION ${ZU_MODEM_PRELOAD_DESTINATION})
endif()

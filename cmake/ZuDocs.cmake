# The reference: Doxygen's HTML and the section 3 man pages of the public
# headers, built with the library and installed with it. Doxygen's warnings
# fail the build, so no export goes in undocumented. The man pages come from
# a pass of their own (scripts/man-pages.sh), which keeps their double quotes.
find_package(Doxygen REQUIRED)

set(ZU_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${ZU_DOCS_DIR}/Doxyfile @ONLY)
file(GLOB ZU_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/zu/*)

add_custom_command(OUTPUT ${ZU_DOCS_DIR}/built
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZU_DOCS_DIR}/doxygen
  COMMAND Doxygen::doxygen ${ZU_DOCS_DIR}/Doxyfile
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/man-pages.sh $<TARGET_FILE:Doxygen::doxygen> ${ZU_DOCS_DIR}/Doxyfile
          ${ZU_DOCS_DIR}/doxygen ${ZU_DOCS_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E touch ${ZU_DOCS_DIR}/built
  DEPENDS ${ZU_PUBLIC_HEADERS} ${ZU_DOCS_DIR}/Doxyfile ${PROJECT_SOURCE_DIR}/scripts/man-pages.sh
          ${PROJECT_SOURCE_DIR}/scripts/man-quotes.sh
  COMMENT "Building the reference with Doxygen"
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${ZU_DOCS_DIR}/built)

install(DIRECTORY ${ZU_DOCS_DIR}/man/ DESTINATION ${CMAKE_INSTALL_MANDIR})
install(DIRECTORY ${ZU_DOCS_DIR}/doxygen/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/html)

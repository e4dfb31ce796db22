# Read by CPack when it makes the Debian package (CPACK_PROJECT_CONFIG_FILE):
# the shared libraries the programs need become Depends, those only the
# accessibility bridge needs become Recommends. dpkg-shlibdeps drops from
# Recommends what Depends already holds.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT VAREVIR_SHLIBDEPS_PROGRAMS)
  return()
endif()
find_program(VAREVIR_DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
set(_dir "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps")
file(MAKE_DIRECTORY "${_dir}/debian")
file(WRITE "${_dir}/debian/control" "")
set(_recommended "")
if(VAREVIR_SHLIBDEPS_PLUGIN)
  set(_recommended -dRecommends ${VAREVIR_SHLIBDEPS_PLUGIN})
endif()
execute_process(
  COMMAND ${VAREVIR_DPKG_SHLIBDEPS} -O ${VAREVIR_SHLIBDEPS_PROGRAMS} ${_recommended}
  WORKING_DIRECTORY "${_dir}"
  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${_err}")
endif()
if(_out MATCHES "shlibs:Depends=([^\n]*)")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")
endif()
# FreeType is loaded only while text is rasterised (dlopen), out of
# dpkg-shlibdeps' sight: declared here, at the version its symbols file gives
# the newest function the program calls (FT_Library_SetLcdFilter).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libfreetype6 (>= 2.3.5)")
if(_out MATCHES "shlibs:Recommends=([^\n]*)")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CMAKE_MATCH_1}")
endif()

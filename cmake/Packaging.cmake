# Installing the executables and making the Debian package. Included at the end
# of the top-level CMakeLists.txt, once every target exists; res/ installs the
# icon, desktop entry and metadata.
if(WIN32)
  return()
endif()

include(GNUInstallDirs)

# The program finds its script host beside itself or in ../libexec/varevir/
# next to its own directory; any other layout would install a program whose
# "Liberar memoria" cannot start anything.
file(RELATIVE_PATH _varevir_host_from_bin
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBEXECDIR}/varevir)
if(NOT _varevir_host_from_bin STREQUAL "../libexec/varevir")
  message(FATAL_ERROR
    "CMAKE_INSTALL_BINDIR=${CMAKE_INSTALL_BINDIR} and CMAKE_INSTALL_LIBEXECDIR="
    "${CMAKE_INSTALL_LIBEXECDIR} put the script host at ${_varevir_host_from_bin} from the "
    "program, but varevir looks for it in ../libexec/varevir. Keep bin and libexec.")
endif()

foreach(target varevir varevir-scripthost)
  if(NOT TARGET ${target})
    message(WARNING "Target ${target} is missing: the install and the package will lack it.")
  endif()
endforeach()
if(TARGET varevir)
  install(TARGETS varevir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET varevir-scripthost)
  install(TARGETS varevir-scripthost RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/varevir)
endif()
# The accessibility bridge, which the program looks for where the script host is.
if(TARGET varevir-atk-bridge)
  install(TARGETS varevir-atk-bridge LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/varevir)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varevir RENAME copyright)

# The project has no mail address of its own yet: whoever builds the package
# names its maintainer; the default says plainly that there is no address.
set(VAREVIR_PACKAGE_MAINTAINER "The Varevir developers <varevir@varevir.invalid>" CACHE STRING
  "Maintainer of the Debian package and signer of its changelog, as: Name <address>")

# The manual page and the Debian changelog, compressed as Debian wants them:
# gzip -9n, without a name or time stamp, so every build gives the same bytes.
function(varevir_gzip in out)
  add_custom_command(OUTPUT ${out} COMMAND gzip -9n -c ${in} > ${out} DEPENDS ${in} VERBATIM)
endfunction()
set(_varevir_doc ${CMAKE_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/res/linux/changelog.in ${_varevir_doc}/changelog @ONLY)
varevir_gzip(${_varevir_doc}/changelog ${_varevir_doc}/changelog.gz)
varevir_gzip(${PROJECT_SOURCE_DIR}/res/linux/varevir.1 ${_varevir_doc}/varevir.1.gz)
add_custom_target(varevir_docs ALL DEPENDS ${_varevir_doc}/changelog.gz ${_varevir_doc}/varevir.1.gz)
install(FILES ${_varevir_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varevir)
install(FILES ${_varevir_doc}/varevir.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varevir)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Varevir developers")
set(CPACK_PACKAGE_CONTACT "${VAREVIR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "memory meter with a Spanish interface")
# Kept free of double quotes: CPack copies it into CPackConfig.cmake unescaped.
set(CPACK_PACKAGE_DESCRIPTION [[
Varevir is a small fixed-size window that shows, once a second, how much
physical and virtual memory is available, as two bars and two lines of text.
Its button, Liberar memoria, starts ten short-lived helpers that take a share
of memory for a moment, so that caches are dropped and idle pages move to swap.]])
set(CPACK_PACKAGE_INSTALL_DIRECTORY varevir)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build's package is for its target (the toolchain file names it);
# CPack would otherwise label it with the build machine's architecture.
if(VAREVIR_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VAREVIR_DEB_ARCHITECTURE})
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The window draws "Arial Narrow" with the file of its metric twin, Liberation
# Sans Narrow, which Debian 12 ships in fonts-liberation (version 1); the
# libraries come from dpkg-shlibdeps. The accessibility bridge is loaded only
# while assistive technology is on, so its libraries (ATK, atk-bridge, GLib)
# are recommended, not required: dpkg-shlibdeps runs when the package is made
# (cmake/PackageDependencies.cmake), the programs for Depends and the bridge
# for Recommends, in place of CPack's own run, which would require them all.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(_varevir_shlibdeps_programs "")
foreach(target varevir varevir-scripthost)
  if(TARGET ${target})
    list(APPEND _varevir_shlibdeps_programs "$<TARGET_FILE:${target}>")
  endif()
endforeach()
set(_varevir_shlibdeps_plugin "")
if(TARGET varevir-atk-bridge)
  set(_varevir_shlibdeps_plugin "$<TARGET_FILE:varevir-atk-bridge>")
endif()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake CONTENT
"set(VAREVIR_SHLIBDEPS_PROGRAMS \"${_varevir_shlibdeps_programs}\")
set(VAREVIR_SHLIBDEPS_PLUGIN \"${_varevir_shlibdeps_plugin}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/PackageDependencies.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)

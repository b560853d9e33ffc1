# The Debian package of the Linux build (scripts/package-linux.sh makes it with CPack): what
# `cmake --install` lays out, plus the copyright file and the changelog that Debian asks of
# every package. The dependencies come from the binaries (dpkg-shlibdeps).
if(WIN32)
  return()
endif()

set(package_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/substitutions)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
# Debian's documentation is compressed without a name or time stamp, so that the package is
# the same from one build to the next.
function(install_gzipped source name destination)
  set(output ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_EXECUTABLE} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  add_custom_target(gzip_${name} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${destination})
endfunction()

install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${package_doc_dir})
install_gzipped(${CMAKE_SOURCE_DIR}/packaging/debian/changelog changelog ${package_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME substitutions)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Substitutions developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "date, time and number pictures of a locale, with samples")
# CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "An in-process automation server, its platform library and a host.
For a locale the host shows the short-date, long-date and time pictures
it offers, each beside a sample of the current moment, the number sample
written with the locale's separators, and the names of its default and
alternative calendars, as a table or as JSON.
.
The package also holds the interface header and the type library for
hosts that bind early.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Substitutions maintainers <maintainers@users.noreply.c-seed-7b5e9eb7.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The library folder and the host's way to its module were fixed for this prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)

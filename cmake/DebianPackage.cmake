# The Debian packages of the Linux build (scripts/package-linux.sh makes them with CPack), split
# as Debian splits a library, one CMake install component each:
#
#   Runtime      libsubstitutions1     the module and the platform library
#   Development  libsubstitutions-dev  headers, the unversioned links, the CMake package, the
#                                      pkg-config file, the type library and the examples
#   Host         substitutions         the host, its manual page and bash completion
#
# `cmake --install` lays out the same tree. Each package carries the copyright file, the
# notice and the changelog that Debian asks of every package; the dependencies on other
# packages come from the binaries (dpkg-shlibdeps), those among ours from the components.
if(WIN32)
  return()
endif()

find_program(GZIP_EXECUTABLE gzip REQUIRED)
# Debian's documentation is compressed without a name or time stamp, so that the package is
# the same from one build to the next.
function(install_gzipped source name destination component)
  set(output ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  if(NOT TARGET gzip_${name})
    add_custom_command(OUTPUT ${output}
      COMMAND ${GZIP_EXECUTABLE} -9nc ${source} > ${output}
      DEPENDS ${source}
      COMMENT "Compressing ${name}")
    add_custom_target(gzip_${name} ALL DEPENDS ${output})
  endif()
  install(FILES ${output} DESTINATION ${destination} COMPONENT ${component})
endfunction()

set(SUBSTITUTIONS_PACKAGES Runtime libsubstitutions1 Development libsubstitutions-dev Host substitutions)
set(SUBSTITUTIONS_DEV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libsubstitutions-dev)
while(SUBSTITUTIONS_PACKAGES)
  list(POP_FRONT SUBSTITUTIONS_PACKAGES component package)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_SOURCE_DIR}/NOTICE
          DESTINATION ${doc_dir} COMPONENT ${component})
  install_gzipped(${CMAKE_SOURCE_DIR}/packaging/debian/changelog changelog ${doc_dir} ${component})
endwhile()
# The examples build against the installed package, with CMake or pkg-config.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/linux/ DESTINATION ${SUBSTITUTIONS_DEV_DOC_DIR}/examples
        COMPONENT Development)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Host)
set(CPACK_PACKAGE_NAME substitutions)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Substitutions developers")
set(CPACK_DEBIAN_PACKAGE_SOURCE substitutions)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Substitutions maintainers <maintainers@users.noreply.c-seed-7b5e9eb7.example>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The host's platform library is in another of the packages: dpkg-shlibdeps finds it in the
# build, and the dependency on its package comes from the components below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/platform)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A program built against 1.0.0 runs with any later release of the same SONAME.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The packages of one version go together.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_COMPONENT_HOST_DEPENDS Runtime)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "date, time and number pictures of a locale - libraries
An in-process automation server and its platform library. For a target
locale the server lists the short-date, long-date and time pictures it
offers, renders the current moment with any of them, renders a number
sample with the separators of the caller's choice, and names the locale's
default and alternative calendars. The platform library provides COM
activation, automation types and the national-language services it runs on.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "date, time and number pictures of a locale - development files
The headers of the platform library and the interface header of the
automation server, the links to link against, a CMake package
(find_package(Substitutions)), a pkg-config file (substitutions) and the
type library for programs that bind early.
.
Both name the installed module, for programs that load it directly.
Examples with CMake and with pkg-config are in the documentation folder.")
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_HOST_DESCRIPTION "date, time and number pictures of a locale - command-line host
For a locale the host shows the short-date, long-date and time pictures
it offers, each beside a sample of the current moment, the number sample
written with the locale's separators, and the names of its default and
alternative calendars, as a table or as JSON.
.
The package registers the automation server for every user of the
machine on installation and removes the registration on removal.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/libsubstitutions1/postrm)
set(CPACK_DEBIAN_HOST_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/substitutions/postinst
                                            ${CMAKE_SOURCE_DIR}/packaging/debian/substitutions/prerm)
# The library folder and the host's way to its module were fixed for this prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)

# What a program needs to build against the installed libraries, beside the headers: the CMake
# package (SubstitutionsConfig.cmake, its version file and the exported targets) and the
# pkg-config file. Both find the installation from their own place, so that an installed tree
# may be moved; both name the installed module, for programs that load it directly.
if(WIN32)
  return()
endif()
include(CMakePackageConfigHelpers)

set(SUBSTITUTIONS_MODULE_FILE_NAME libSubstitutions.so.${SUBSTITUTIONS_SOVERSION})
set(SUBSTITUTIONS_MODULE_FILE ${SUBSTITUTIONS_INSTALL_MODULEDIR}/${SUBSTITUTIONS_MODULE_FILE_NAME})
set(SUBSTITUTIONS_TYPELIB_FILE ${CMAKE_INSTALL_LIBDIR}/Substitutions.tlb)
set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Substitutions)

configure_package_config_file(${CMAKE_SOURCE_DIR}/packaging/dev/SubstitutionsConfig.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/SubstitutionsConfig.cmake
  INSTALL_DESTINATION ${config_dir}
  PATH_VARS SUBSTITUTIONS_MODULE_FILE SUBSTITUTIONS_TYPELIB_FILE)
# Programs built against 1.x run with any later 1.x.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/SubstitutionsConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/SubstitutionsConfig.cmake
              ${CMAKE_BINARY_DIR}/packaging/SubstitutionsConfigVersion.cmake
        DESTINATION ${config_dir} COMPONENT Development)
install(EXPORT SubstitutionsTargets NAMESPACE Substitutions:: DESTINATION ${config_dir}
        COMPONENT Development)

set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PC_PREFIX_FROM_PCFILEDIR /prefix/${pc_dir} /prefix)
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCFILEDIR "${PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/dev/substitutions.pc.in ${CMAKE_BINARY_DIR}/packaging/substitutions.pc
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/substitutions.pc DESTINATION ${pc_dir} COMPONENT Development)

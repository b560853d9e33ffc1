# add_typelib(<target> DESCRIPTION <file.idl> OUTPUT <file.tlb> HEADER <file.h>)
#
# Compiles an interface description into a type library and a C++ header declaring its
# interfaces (slot order), IIDs, CLSIDs and LIBID, so that the component and its hosts
# share one source of truth. <target> is an interface library: linking it orders the
# build after the generation and puts the header's folder on the include path. Its
# property TYPELIB_FILE holds the library file's path.
#
# In the Windows build widl compiles the same description: the type library, the header
# (the declarations of Windows' own headers) and the definitions of its identifiers, which
# every user of <target> compiles in.
function(add_typelib target)
  cmake_parse_arguments(TL "" "DESCRIPTION;OUTPUT;HEADER" "" ${ARGN})
  if(NOT TL_DESCRIPTION OR NOT TL_OUTPUT OR NOT TL_HEADER)
    message(FATAL_ERROR "add_typelib(${target}): DESCRIPTION, OUTPUT and HEADER are required")
  endif()
  get_filename_component(description ${TL_DESCRIPTION} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(output ${TL_OUTPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(header ${TL_HEADER} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(header_dir ${header} DIRECTORY)
  if(WIN32)
    get_filename_component(name ${header} NAME_WE)
    set(identifiers ${header_dir}/${name}_i.c)
    add_custom_command(
      OUTPUT ${output} ${header} ${identifiers}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${header_dir}
      COMMAND ${WIDL_EXECUTABLE} ${WIDL_TARGET_FLAGS} -L ${WINE_WINDOWS_LIBDIR} -t -T ${output} -h -H ${header}
              -u -U ${identifiers} ${description}
      DEPENDS ${description}
      COMMENT "Compiling type library ${TL_OUTPUT} with widl"
      VERBATIM)
    add_custom_target(${target}_generate DEPENDS ${output} ${header} ${identifiers})
    add_library(${target} INTERFACE)
    add_dependencies(${target} ${target}_generate)
    target_include_directories(${target} INTERFACE ${header_dir})
    target_sources(${target} INTERFACE ${identifiers})
    set_target_properties(${target} PROPERTIES TYPELIB_FILE ${output} TYPELIB_HEADER ${header})
    return()
  endif()
  add_custom_command(
    OUTPUT ${output} ${header}
    COMMAND typelib_compiler ${description} ${output} ${header}
    DEPENDS ${description} typelib_compiler
    COMMENT "Compiling type library ${TL_OUTPUT}"
    VERBATIM)
  add_custom_target(${target}_generate DEPENDS ${output} ${header})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_generate)
  target_include_directories(${target} INTERFACE ${header_dir})
  set_target_properties(${target} PROPERTIES TYPELIB_FILE ${output} TYPELIB_HEADER ${header})
endfunction()

# Hardening of every build that ships: a stack protector on functions with arrays or
# addresses taken, fortified C library calls where the compiler optimises, and on Linux the
# relocations resolved at start and then made read-only. The Windows linker keeps ASLR
# (high-entropy on 64-bit) and DEP, said here rather than left to its defaults.
#
# The sanitizer and fuzz builds check memory their own way and leave it out: the fortified
# calls bypass their interceptors.
set(hardening_default ON)
if(SUBSTITUTIONS_SANITIZE OR SUBSTITUTIONS_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(hardening_default OFF)
endif()
option(SUBSTITUTIONS_HARDEN "Build with the stack protector, fortified calls and full RELRO" ${hardening_default})

if(SUBSTITUTIONS_HARDEN)
  # The protector's checks are compiled in and its failure handler linked: on Windows that is
  # libssp, which the static run time (see the toolchain files) links in too.
  add_compile_options(-fstack-protector-strong)
  add_link_options(-fstack-protector-strong)
  if(NOT WIN32)
    # Fortification needs the optimiser's object sizes; a debug build would only be warned.
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    add_link_options(-Wl,-z,relro,-z,now)
  else()
    add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      add_link_options(-Wl,--high-entropy-va)
    endif()
  endif()
endif()

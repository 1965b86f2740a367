# Precompiled headers shared between targets.
#
# Most of the build's time went into parsing the same standard, Qt and
# GoogleTest headers again for every translation unit. Three headers under
# cmake/pch/ (plain C++, window code, tests) are each compiled once by a small
# owner target and reused by every target of their kind.
#
# GCC drops a precompiled header (falling back to the plain headers, with a
# -Winvalid-pch warning) when a macro it depends on is defined differently;
# the owners therefore carry the same Qt module definitions as their users.
# clang refuses such a header outright, so the shared headers are GCC's only.

option(OSTREL_PCH "Share precompiled headers between targets (GCC)" ON)

set(OSTREL_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

# ostrel_pch_owner(<kind> <libs...>): the target that compiles cmake/pch/<kind>.h.
function(ostrel_pch_owner kind)
  set(owner ostrel_pch_${kind})
  add_library(${owner} OBJECT ${OSTREL_PCH_DIR}/Empty.cpp)
  target_link_libraries(${owner} PRIVATE ${ARGN})
  target_precompile_headers(${owner} PRIVATE ${OSTREL_PCH_DIR}/${kind}.h)
  set_property(GLOBAL APPEND PROPERTY OSTREL_PCH_OWNERS ${owner})
endfunction()

# Sets <out> to TRUE when <target> reaches Qt6::Widgets through its links.
function(_ostrel_reaches_widgets target out)
  get_property(known GLOBAL PROPERTY _OSTREL_WIDGETS_${target} SET)
  if(known)
    get_property(result GLOBAL PROPERTY _OSTREL_WIDGETS_${target})
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  # Marked first, so that a cycle of static libraries ends.
  set_property(GLOBAL PROPERTY _OSTREL_WIDGETS_${target} FALSE)
  set(result FALSE)
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
  if(iface)
    list(APPEND links ${iface})
  endif()
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link STREQUAL "Qt6::Widgets")
      set(result TRUE)
      break()
    endif()
    if(TARGET ${link} AND NOT link MATCHES "::")
      _ostrel_reaches_widgets(${link} sub)
      if(sub)
        set(result TRUE)
        break()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _OSTREL_WIDGETS_${target} ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_ostrel_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _ostrel_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once, after every target exists: each C++ target reuses the header of
# its kind (tests: test_*; window code: anything reaching Qt6::Widgets; the
# rest: the standard headers).
function(ostrel_apply_pch)
  if(NOT OSTREL_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  get_property(owners GLOBAL PROPERTY OSTREL_PCH_OWNERS)
  _ostrel_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(target IN_LIST owners)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc)$")
    if(NOT sources)
      continue()
    endif()
    get_target_property(opts ${target} COMPILE_OPTIONS)
    if(opts MATCHES "-fsanitize=fuzzer")
      continue()
    endif()
    if(target MATCHES "^test_" AND TARGET ostrel_pch_Tests)
      set(kind Tests)
    else()
      _ostrel_reaches_widgets(${target} widgets)
      if(widgets)
        set(kind Widgets)
      elseif(type STREQUAL "EXECUTABLE")
        # The plain header is built position-independent for libraries; an
        # executable compiled as PIE could not use it. These are small.
        continue()
      else()
        set(kind Std)
      endif()
    endif()
    target_precompile_headers(${target} REUSE_FROM ostrel_pch_${kind})
    # GCC 12 reports libstdc++'s own std::string copies as out of bounds once
    # they come from a precompiled header (never without one); the sanitizer
    # pass still checks every access at run time.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
    endif()
  endforeach()
endfunction()

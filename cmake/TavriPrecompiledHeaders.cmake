# Precompiled headers: the Qt, standard-library and test-framework headers that
# nearly every file includes are compiled once per build instead of once per
# file. Three headers (cmake/pch/) are each compiled in one carrier target, and
# every other target of its kind reuses that compiled header; every target is
# built with the same compiler flags, so one copy serves them all:
#   test_headers.h  tavri_test_headers, for every target linking tavritestsupport
#   gui_headers.h   tavriscreens, and every other target linking it
#   core_headers.h  tavri_text, and every other target linking the core
# ("linking" counts the libraries linked through other libraries too).
# A reused header must have been compiled with no macro that the file using it
# defines otherwise: the test carrier is a target of its own because the Qt
# test library defines QT_TESTCASE_BUILDDIR per folder. Targets outside these
# kinds (the fuzzing build's own, generated helpers), and targets with the
# property TAVRI_NO_PRECOMPILED_HEADERS set, are left as they are.
# GCC only: it accepts a header compiled with fewer macro definitions than the
# file using it, which reuse across targets needs.
option(TAVRI_PRECOMPILED_HEADERS "Precompile the headers most source files include" ON)

function(tavri_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tavri_targets_below(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every target TARGET links, directly or through the libraries it links.
function(tavri_linked_closure target out)
  set(closure)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(links)
    else()
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      if(link AND TARGET ${link} AND NOT link IN_LIST closure)
        list(APPEND closure ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

# The carrier whose compiled header TARGET reuses, or "" when none fits.
function(tavri_header_carrier target out)
  tavri_linked_closure(${target} links)
  set(carrier "")
  if("tavritestsupport" IN_LIST links AND TARGET tavri_test_headers)
    set(carrier tavri_test_headers)
  elseif("tavriscreens" IN_LIST links)
    set(carrier tavriscreens)
  elseif("tavri_text" IN_LIST links)
    set(carrier tavri_text)
  endif()
  set(${out} ${carrier} PARENT_SCOPE)
endfunction()

# Called once, after every target is declared.
function(tavri_precompile_headers)
  if(NOT TAVRI_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(headers ${CMAKE_SOURCE_DIR}/cmake/pch)
  target_precompile_headers(tavri_text PRIVATE ${headers}/core_headers.h)
  set(carriers tavri_text)
  # A compiled header the compiler cannot use is reported, not silently skipped.
  target_compile_options(tavri_text PRIVATE -Winvalid-pch)
  if(TARGET tavritestsupport)
    find_package(GTest REQUIRED)
    add_library(tavri_test_headers OBJECT ${headers}/carrier.cpp)
    target_link_libraries(tavri_test_headers PRIVATE tavricore GTest::gtest GTest::gmock)
    target_precompile_headers(tavri_test_headers PRIVATE ${headers}/test_headers.h)
    target_compile_options(tavri_test_headers PRIVATE -Winvalid-pch)
    list(APPEND carriers tavri_test_headers)
  endif()
  if(TARGET tavriscreens)
    target_precompile_headers(tavriscreens PRIVATE ${headers}/gui_headers.h)
    target_compile_options(tavriscreens PRIVATE -Winvalid-pch)
    list(APPEND carriers tavriscreens)
  endif()

  tavri_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(target IN_LIST carriers OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(opted_out ${target} TAVRI_NO_PRECOMPILED_HEADERS)
    if(opted_out)
      continue()
    endif()
    tavri_header_carrier(${target} carrier)
    if(carrier)
      target_precompile_headers(${target} REUSE_FROM ${carrier})
      target_compile_options(${target} PRIVATE -Winvalid-pch)
    endif()
  endforeach()
endfunction()

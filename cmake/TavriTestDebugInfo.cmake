# The test programs with line tables only (-g1) in place of full debug
# information: they compile in about a quarter less time, and sanitizer and
# crash reports still name the function, file and line of every frame. Only
# local variables are missing in a debugger. scripts/test.sh turns it on; the
# libraries under test keep the build type's full debug information.
option(TAVRI_TESTS_LINE_TABLES "Build the test programs with line tables only (-g1)" OFF)

# Called once, after every target is declared.
function(tavri_test_debug_info)
  if(NOT TAVRI_TESTS_LINE_TABLES)
    return()
  endif()
  tavri_targets_below(${CMAKE_SOURCE_DIR}/tests targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE -g1)
    endif()
  endforeach()
endfunction()

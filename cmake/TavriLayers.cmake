# Layers of the source tree. Each layer names the layers it builds on; a layer
# can only build on layers declared before it, so the dependencies point one
# way. The same declarations drive the linking (one static library per core
# folder, linked to the libraries below it) and the include check
# (tests/layering), which fails when a file includes a header from a folder
# its layer does not build on.

# tavri_layer(NAME [DIR folder] [DEPENDS layer...]): declares the rule only.
# DIR is the folder, relative to the source root, whose files follow it
# (default: src/NAME).
function(tavri_layer name)
  cmake_parse_arguments(LAYER "" "DIR" "DEPENDS" ${ARGN})
  if(NOT LAYER_DIR)
    set(LAYER_DIR src/${name})
  endif()
  get_property(declared GLOBAL PROPERTY TAVRI_LAYERS)
  if(name IN_LIST declared)
    message(FATAL_ERROR "Layer ${name} is declared twice")
  endif()
  set(reachable)
  foreach(dep IN LISTS LAYER_DEPENDS)
    if(NOT dep IN_LIST declared)
      message(FATAL_ERROR "Layer ${name} builds on ${dep}, which is not declared before it: "
                          "dependencies must point to layers below")
    endif()
    get_property(below GLOBAL PROPERTY TAVRI_LAYER_REACHABLE_${dep})
    list(APPEND reachable ${dep} ${below})
  endforeach()
  list(REMOVE_DUPLICATES reachable)
  set_property(GLOBAL APPEND PROPERTY TAVRI_LAYERS ${name})
  set_property(GLOBAL PROPERTY TAVRI_LAYER_REACHABLE_${name} ${reachable})
  set_property(GLOBAL PROPERTY TAVRI_LAYER_DIR_${name} ${LAYER_DIR})
endfunction()

# tavri_core_layer(NAME [DEPENDS layer...] [LINK target...]): the rule plus
# the static library tavri_NAME of every source in src/NAME, linked to the
# libraries of the layers it builds on and to the LINK targets.
function(tavri_core_layer name)
  cmake_parse_arguments(LAYER "" "" "DEPENDS;LINK" ${ARGN})
  tavri_layer(${name} DEPENDS ${LAYER_DEPENDS})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*.h)
  add_library(tavri_${name} STATIC ${sources})
  target_include_directories(tavri_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  list(TRANSFORM LAYER_DEPENDS PREPEND tavri_ OUTPUT_VARIABLE below)
  target_link_libraries(tavri_${name} PUBLIC ${below} ${LAYER_LINK})
  set_property(GLOBAL APPEND PROPERTY TAVRI_CORE_LIBRARIES tavri_${name})
endfunction()

# Writes the declared rules to FILE, one line per layer:
#   <layer> <folder> <layer it may include from>...
function(tavri_write_layer_rules file)
  get_property(layers GLOBAL PROPERTY TAVRI_LAYERS)
  set(text "")
  foreach(layer IN LISTS layers)
    get_property(dir GLOBAL PROPERTY TAVRI_LAYER_DIR_${layer})
    get_property(reachable GLOBAL PROPERTY TAVRI_LAYER_REACHABLE_${layer})
    list(JOIN reachable " " reachable_text)
    string(APPEND text "${layer} ${dir} ${reachable_text}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
endfunction()

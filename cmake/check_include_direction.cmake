# Fails when a file includes a header from a folder that its layer does not
# build on. Run as
#   cmake -DSOURCE_DIR=<root> -DRULES=<rules file> -P check_include_direction.cmake
# The rules file (written by tavri_write_layer_rules) has one line per layer:
#   <layer> <folder> <layer it may include from>...
# Include paths are relative to src/, so the first segment of "mime/x.h" names
# the folder src/mime. Every folder in src/ must be a declared layer, and no
# include may climb out of its folder with "..".

cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR RULES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(STRINGS ${RULES} rule_lines)
set(layers)
foreach(line IN LISTS rule_lines)
  string(STRIP "${line}" line)
  string(REPLACE " " ";" fields "${line}")
  list(POP_FRONT fields layer dir)
  list(APPEND layers ${layer})
  set(dir_of_${layer} ${dir})
  set(reachable_of_${layer} ${fields})
  if(dir MATCHES "^src/([^/]+)$")
    set(layer_of_folder_${CMAKE_MATCH_1} ${layer})
  endif()
endforeach()

set(violations)

file(GLOB src_entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
foreach(entry IN LISTS src_entries)
  if(IS_DIRECTORY ${SOURCE_DIR}/src/${entry} AND NOT DEFINED layer_of_folder_${entry})
    list(APPEND violations "src/${entry} is no declared layer")
  endif()
endforeach()

set(checked 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${dir_of_${layer}}/*.h ${SOURCE_DIR}/${dir_of_${layer}}/*.cpp)
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
        continue()
      endif()
      set(path ${CMAKE_MATCH_1})
      if(path MATCHES "(^|/)\\.\\.(/|$)")
        list(APPEND violations "${file} includes ${path}: no relative path out of the folder")
        continue()
      endif()
      if(NOT path MATCHES "^([^/]+)/")
        continue()  # same folder, or a library header
      endif()
      set(folder ${CMAKE_MATCH_1})
      if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/${folder})
        continue()  # a library header such as <QCoro/QCoroTask>
      endif()
      if(NOT DEFINED layer_of_folder_${folder})
        list(APPEND violations "${file} includes ${path} from src/${folder}, which is no declared layer")
        continue()
      endif()
      set(target ${layer_of_folder_${folder}})
      if(target STREQUAL layer OR target IN_LIST reachable_of_${layer})
        continue()
      endif()
      list(JOIN reachable_of_${layer} ", " allowed)
      if(allowed STREQUAL "")
        set(allowed "no other layer")
      endif()
      list(APPEND violations "${file} includes ${path}: ${layer} builds only on ${allowed}")
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes against the layer direction:\n  ${text}")
endif()
message(STATUS "Include direction holds in ${checked} files")

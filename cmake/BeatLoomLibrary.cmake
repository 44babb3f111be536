# SPDX-License-Identifier: GPL-3.0-or-later
# The settings every target of the tree shares, and the folders of the tree a target includes.
#
# The code includes a folder's headers by their path from the top of the tree ("engine/Clock.h"),
# but the top itself is no target's include path: each folder is reached through a directory of
# its own, <build>/include/<folder>, that holds a single link <folder> to the folder. A library
# exports the directory of its folder, so a target includes exactly the folders of the libraries
# it links, and a missing link shows as a missing header.

# beatloom_include_folder(<target> PUBLIC|PRIVATE <folder>)
function(beatloom_include_folder target scope folder)
  set(dir ${CMAKE_BINARY_DIR}/include/${folder})
  set(link ${dir}/${folder})
  set(points_to "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} points_to)
  endif()
  if(NOT points_to STREQUAL "${CMAKE_SOURCE_DIR}/${folder}")
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(REMOVE ${link})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# beatloom_target_defaults(<target> [FOLDERS <folder>...])
#   The language standard and the warnings. A library passes the standard on, as its headers
#   need it too. FOLDERS: folders of the tree included beyond those of the linked libraries
#   (the tests' own helpers), exported by a library like the standard.
function(beatloom_target_defaults target)
  cmake_parse_arguments(ARG "" "" "FOLDERS" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  target_compile_features(${target} ${scope} cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF
                                             COMPILE_WARNING_AS_ERROR ${BEATLOOM_WERROR})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  foreach(folder IN LISTS ARG_FOLDERS)
    beatloom_include_folder(${target} ${scope} ${folder})
  endforeach()
endfunction()

# beatloom_library(<name> STATIC|SHARED <folder sources...>)
#   A folder's target, called in that folder; it exports the folder to whoever links it.
function(beatloom_library name kind)
  add_library(${name} ${kind} ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  beatloom_target_defaults(${name} FOLDERS ${folder})
endfunction()

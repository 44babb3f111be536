# SPDX-License-Identifier: GPL-3.0-or-later
# beatloom_library(<name> STATIC|SHARED <folder sources...>)
# A folder's target; its headers are included by path from the top of the tree ("engine/Clock.h").
function(beatloom_library name kind)
  add_library(${name} ${kind} ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file names its licence in an SPDX line of its first comment (within its first
# three lines), LICENSE holds the GNU GPL version 3, and the metainfo says the same.
# Arguments: -DSOURCE_DIR=<top of the source tree>
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false
     "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cmake" "${SOURCE_DIR}/*CMakeLists.txt"
     "${SOURCE_DIR}/*.py" "${SOURCE_DIR}/*.sh" "${SOURCE_DIR}/*.qrc" "${SOURCE_DIR}/*.svg"
     "${SOURCE_DIR}/*.desktop.in" "${SOURCE_DIR}/*.xml" "${SOURCE_DIR}/*.supp"
     "${SOURCE_DIR}/*-packages.txt")
list(APPEND sources run test .ci/run ui/desktop/beatloom.1)
set(missing "")
set(count 0)
foreach(source IN LISTS sources)
  if(source MATCHES "^(build[^/]*|\\.git)/")
    continue()
  endif()
  math(EXPR count "${count} + 1")
  file(STRINGS "${SOURCE_DIR}/${source}" head LIMIT_COUNT 3)
  if(NOT head MATCHES "SPDX-License-Identifier: (GPL-3\\.0-or-later|CC0-1\\.0)")
    list(APPEND missing "${source}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "no SPDX line at the top of:\n  ${text}")
endif()

file(STRINGS "${SOURCE_DIR}/LICENSE" licence LIMIT_COUNT 2)
if(NOT licence MATCHES "GNU GENERAL PUBLIC LICENSE.*Version 3, 29 June 2007")
  message(FATAL_ERROR "LICENSE is not the GNU GPL version 3")
endif()
file(READ "${SOURCE_DIR}/ui/desktop/io.github.beatloom.beatloom.metainfo.xml" metainfo)
if(NOT metainfo MATCHES "<project_license>GPL-3\\.0-or-later</project_license>")
  message(FATAL_ERROR "the metainfo's project_license is not GPL-3.0-or-later")
endif()
message(STATUS "${count} source files name their licence")

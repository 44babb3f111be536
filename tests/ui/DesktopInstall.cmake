# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch DESTDIR, under a prefix with a space in it, and checks that
# the desktop entry starts the installed program, whatever PATH the desktop session has, in the
# folder that holds the pattern library files, and that the installed desktop entry and AppStream
# metainfo pass their validators without a single remark (hints and pedantic notes included).
# Arguments: -DBUILD_DIR=<build folder> -DWORK_DIR=<scratch folder>
#            -DDESKTOP_FILE_VALIDATE=<desktop-file-validate> -DAPPSTREAMCLI=<appstreamcli>
set(prefix "/opt/Beat Loom")
set(destdir "${WORK_DIR}/destdir")
file(REMOVE_RECURSE "${destdir}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${destdir}"
          ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(entry "${destdir}${prefix}/share/applications/io.github.beatloom.beatloom.desktop")
if(NOT EXISTS "${entry}")
  message(FATAL_ERROR "no desktop entry at ${entry}")
endif()
file(STRINGS "${entry}" exec_line REGEX "^Exec=")
file(STRINGS "${entry}" path_line REGEX "^Path=")

# Exec: the program by its absolute path, quoted as the desktop entry rules ask for a space.
if(NOT exec_line MATCHES "^Exec=\"([^\"]+)\"$")
  message(FATAL_ERROR "Exec does not name the program by a quoted absolute path: ${exec_line}")
endif()
set(program "${CMAKE_MATCH_1}")
if(NOT IS_ABSOLUTE "${program}" OR NOT EXISTS "${destdir}${program}"
   OR IS_DIRECTORY "${destdir}${program}")
  message(FATAL_ERROR "Exec names ${program}, which was not installed")
endif()

string(REGEX REPLACE "^Path=" "" folder "${path_line}")
foreach(library HiHat.Pat Snare.Pat BassDrum.Pat)
  if(NOT EXISTS "${destdir}${folder}/${library}")
    message(FATAL_ERROR "Path=${folder} holds no ${library}")
  endif()
endforeach()
# validate(<what> <command...>): exit code 0 and nothing said but the success line.
function(validate what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "(^|\n)[^\n]*Validation was successful\.[^\n]*" "" said "${out}${err}")
  string(STRIP "${said}" said)
  if(NOT rc EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "${what} (exit ${rc}):\n${out}${err}")
  endif()
  message(STATUS "${what}: ${out}${err}")
endfunction()
validate("desktop-file-validate" "${DESKTOP_FILE_VALIDATE}" "${entry}")
set(metainfo "${destdir}${prefix}/share/metainfo/io.github.beatloom.beatloom.metainfo.xml")
validate("appstreamcli validate" "${APPSTREAMCLI}" validate --pedantic --no-net "${metainfo}")
# The installed tree as a whole: the metainfo, its desktop entry and the icons together.
validate("appstreamcli validate-tree" "${APPSTREAMCLI}" validate-tree --pedantic --no-net "${destdir}${prefix}")
file(REMOVE_RECURSE "${destdir}")

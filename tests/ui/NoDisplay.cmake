# SPDX-License-Identifier: GPL-3.0-or-later
# Started where no window system answers, the program says so in one line and ends with exit
# code 1, whichever way the window system is missing.
# Arguments: -DPROGRAM=<beatloom> -DWORK_DIR=<scratch folder>
file(MAKE_DIRECTORY "${WORK_DIR}")

# expect_one_line(<case> <arguments of cmake -E env...>)
function(expect_one_line name)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN} "${PROGRAM}"
                  WORKING_DIRECTORY "${WORK_DIR}" TIMEOUT 30
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "1")
    message(FATAL_ERROR "${name}: exit ${rc}, not 1; stderr:\n${err}")
  endif()
  if(NOT err MATCHES "^BeatLoom braucht eine grafische Sitzung[^\n]*\n$")
    message(FATAL_ERROR "${name}: stderr is not the one line:\n${err}")
  endif()
endfunction()

expect_one_line("no display" --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)
expect_one_line("unreachable X display" --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM DISPLAY=:79)
expect_one_line("unreachable Wayland display" --unset=DISPLAY QT_QPA_PLATFORM=wayland
                XDG_RUNTIME_DIR=${WORK_DIR} WAYLAND_DISPLAY=none)
expect_one_line("unknown window system plugin" QT_QPA_PLATFORM=no-such-platform)

# SPDX-License-Identifier: GPL-3.0-or-later
# The screenshot kept in the repository shows the window as it is now: a new picture of the real
# window has the same size. (Pixels differ with the machine's fonts, so they are not compared.)
# Arguments: -DTOOL=<main_window_screenshot> -DDATA_DIR=<built pattern libraries>
#            -DKEPT=<the kept PNG> -DWORK_DIR=<scratch folder>
file(MAKE_DIRECTORY "${WORK_DIR}")
set(fresh "${WORK_DIR}/main-window.png")
file(REMOVE "${fresh}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${TOOL}" "${fresh}"
                WORKING_DIRECTORY "${DATA_DIR}" TIMEOUT 60 RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the screenshot tool failed (${rc}): ${err}")
endif()

# The PNG header's width and height, as hex.
function(png_size file out)
  file(READ "${file}" head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${file} is no PNG file")
  endif()
  string(SUBSTRING "${head}" 32 16 size)
  set(${out} "${size}" PARENT_SCOPE)
endfunction()
png_size("${KEPT}" kept_size)
png_size("${fresh}" fresh_size)
if(NOT kept_size STREQUAL fresh_size)
  message(FATAL_ERROR "the window's size changed since ${KEPT} was made (${kept_size} -> ${fresh_size}): "
                      "run scripts/make-screenshot.sh")
endif()

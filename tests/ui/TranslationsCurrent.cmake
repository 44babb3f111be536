# SPDX-License-Identifier: GPL-3.0-or-later
# lupdate over the tree finds every marked text in translations/beatloom_en.ts, translated, and
# nothing there that the tree no longer has: a new text without its English fails here.
# Arguments: -DLUPDATE=<lupdate> -DSOURCE_DIR=<top of the tree> -DWORK_DIR=<scratch folder>
set(kept "${SOURCE_DIR}/translations/beatloom_en.ts")
set(updated "${WORK_DIR}/beatloom_en.ts")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY_FILE "${kept}" "${updated}")

# The folders and options of the beatloom_ui_lupdate target (ui/CMakeLists.txt).
execute_process(COMMAND "${LUPDATE}" -recursive -extensions cpp,h ui look engine platform ownpatterns export patterns
                        -ts "${updated}" -source-language de -no-obsolete -locations none
                WORKING_DIRECTORY "${SOURCE_DIR}" TIMEOUT 120
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "lupdate failed (${rc}):\n${out}${err}")
endif()

file(READ "${updated}" text)
string(REGEX MATCHALL "<source>[^<]*</source>[^<]*(<[a-z]*comment>[^<]*</[a-z]*comment>[^<]*)*<translation type=\"unfinished\">"
       unfinished "${text}")
list(LENGTH unfinished count)
if(count GREATER 0)
  string(REPLACE ";" "\n" list "${unfinished}")
  message(FATAL_ERROR "${count} text(s) without their English in translations/beatloom_en.ts "
                      "(run the target beatloom_ui_lupdate, then translate them):\n${list}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${kept}" "${updated}" RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff -u "${kept}" "${updated}" OUTPUT_VARIABLE diff)
  message(FATAL_ERROR "translations/beatloom_en.ts is not what lupdate makes of the tree "
                      "(run the target beatloom_ui_lupdate):\n${diff}")
endif()
message(STATUS "${out}")

# SPDX-License-Identifier: GPL-3.0-or-later
# Test helpers shared by the folders under tests/.
#
# beatloom_add_gtest(<name> SOURCES ... LIBS ... [TSAN] [SERIAL] [ALSA] [JACK])
#   A GoogleTest program registered with CTest; every test runs with QT_QPA_PLATFORM=offscreen,
#   so no display is ever needed. TSAN, for every program that runs threads (a timer, a sound
#   server's client, its own), also puts it into the ThreadSanitizer run of ./test (label "tsan",
#   built by the target tsan_tests). SERIAL runs each case alone, within 3 minutes: for tests
#   against real servers of their own, which a machine busy with the whole suite would hold up.
#   ALSA, for programs whose cases need the kernel's sequencer (/dev/snd/seq): label "alsa",
#   which ./test leaves out where there is none and .ci/run then runs in a machine that has one.
#   JACK, for programs whose cases start a JACK server of their own (tests/support/PrivateJack.h):
#   each case runs once on jackd and once more, named "pipewire.<case>", on a PipeWire daemon
#   through PipeWire's libjack (label "pipewire"); without pipewire-jack those skip and say why.
# beatloom_add_fuzzer(<name> SOURCES ... LIBS ... CORPUS <dir>)
#   A libFuzzer target, built only with -DBEATLOOM_FUZZ=ON (clang); ./test runs each for a bounded
#   time on its seed corpus.

if(NOT TARGET tsan_tests)
  add_custom_target(tsan_tests)
endif()
if(NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
# ./test reads this list: one line "<binary> <seed corpus folder>" per fuzzer.
set(BEATLOOM_FUZZER_LIST ${CMAKE_BINARY_DIR}/fuzzers.txt)
file(WRITE ${BEATLOOM_FUZZER_LIST} "")

function(beatloom_add_gtest name)
  cmake_parse_arguments(ARG "TSAN;SERIAL;ALSA;JACK;LINK" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  beatloom_target_defaults(${name} FOLDERS tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(labels "")
  if(ARG_TSAN)
    add_dependencies(tsan_tests ${name})
    list(APPEND labels tsan)
  endif()
  if(ARG_ALSA)
    list(APPEND labels alsa)
  endif()
  # A ";" in a value splits it into properties of their own, so each value is one plain word;
  # the labels, a list, are set apart (below).
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE TIMEOUT 180)
  endif()
  # The kernel takes 64 clients of programs at most; the tests make many of their own.
  if(ARG_ALSA)
    list(APPEND properties RESOURCE_LOCK alsa_sequencer)
  endif()
  # Link peers of one machine all find each other: one test's session at a time.
  if(ARG_LINK)
    list(APPEND properties RESOURCE_LOCK link)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_cases
    PROPERTIES ${properties})
  if(ARG_JACK)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      TEST_PREFIX "pipewire."
      TEST_LIST ${name}_pipewire_cases
      PROPERTIES ${properties})
  endif()
  # CTest reads this after the discovered cases, whose names are then in ${name}_cases.
  if(labels OR ARG_JACK)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${script} "")
    if(labels)
      file(APPEND ${script} "if(${name}_cases)\n"
                            "  set_tests_properties(\${${name}_cases} PROPERTIES LABELS \"${labels}\")\n"
                            "endif()\n")
    endif()
    if(ARG_JACK)
      # What pw-jack does: PipeWire's libjack comes first.
      set(pipewire_jack /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pipewire-0.3/jack)
      set(pipewire_labels ${labels})
      list(APPEND pipewire_labels pipewire)
      file(APPEND ${script}
           "if(${name}_pipewire_cases)\n"
           "  set_tests_properties(\${${name}_pipewire_cases} PROPERTIES LABELS \"${pipewire_labels}\"\n"
           "    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;BEATLOOM_TEST_JACK_SERVER=pipewire\"\n"
           "    ENVIRONMENT_MODIFICATION \"LD_LIBRARY_PATH=path_list_prepend:${pipewire_jack}\")\n"
           "endif()\n")
    endif()
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

function(beatloom_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT BEATLOOM_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  beatloom_target_defaults(${name} FOLDERS tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  add_dependencies(fuzzers ${name})
  file(APPEND ${BEATLOOM_FUZZER_LIST} "${CMAKE_BINARY_DIR}/fuzz/${name} ${ARG_CORPUS}\n")
endfunction()

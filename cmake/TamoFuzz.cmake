# libFuzzer targets, built in the host configuration with clang. Every
# library is compiled with coverage instrumentation so the fuzzers see into
# the code they drive.
#
# tamo_add_fuzzer(<name> SOURCES ... LIBS ...) builds fuzz/<name>/ and adds a
# CTest entry (label "fuzz") that replays the committed seed corpus in
# fuzz/<name>/corpus/ and then fuzzes for TAMO_FUZZ_SECONDS from the fixed
# TAMO_FUZZ_SEED, so a failing run can be repeated and CI does not turn red on
# a throw of the dice. Longer, freely seeded runs are for people:
# build/host/fuzz/<name>/<name> -max_total_time=600 <dirs>.

set(TAMO_FUZZING OFF)
if(TAMO_HOST AND TAMO_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TAMO_FUZZING ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(TAMO_FUZZ_SECONDS 20 CACHE STRING "Length of each fuzz target's bounded run in the tests")
set(TAMO_FUZZ_SEED 1 CACHE STRING "Seed of the bounded runs (0: a new one each run)")

function(tamo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  tamo_target_warnings(${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus)
  file(MAKE_DIRECTORY ${work})
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  add_test(NAME fuzz_${name}
    COMMAND ${name} -max_total_time=${TAMO_FUZZ_SECONDS} -seed=${TAMO_FUZZ_SEED} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=0 ${work} ${seeds})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

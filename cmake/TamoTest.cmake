# Test executables. GoogleTest is built from Debian's sources with each
# toolchain. In the x86_64 Windows build the tests run under 64-bit Wine
# through CMAKE_CROSSCOMPILING_EMULATOR (scripts/wine-run); the i686 build
# only compiles and links them, since nothing here can run 32-bit programs.

if(NOT TAMO_TESTS)
  return()
endif()

enable_testing()
include(GoogleTest)

if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

if(WIN32 AND TAMO_RUNS_TESTS AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run CACHE FILEPATH "" FORCE)
endif()

# Where tests leave files for a person to look at. Windows programs under
# Wine see the Linux root as drive Z:.
set(TAMO_TEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/test-output)
if(WIN32)
  set(TAMO_PATH_PREFIX "Z:")
endif()

# Test files precompile GoogleTest's headers: parsing them is most of what a
# small test file costs to compile. The native build makes one header of them
# for every test; the Windows builds make one of <windows.h> and them for the
# Windows-side test files (a file takes one precompiled header; the others
# compile as they are). GCC 12 reports false array bounds and overflows inside
# the standard library's inlined string copies once it is precompiled, so
# those test files do without these warnings.
option(TAMO_TEST_PCH "Precompile GoogleTest's headers for the tests" ON)
set(TAMO_TEST_PCH_QUIET -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
function(tamo_test_pch target)
  if(WIN32)
    if(NOT TAMO_TEST_PCH)
      tamo_target_pch(${target} tamo_pch)
      return()
    endif()
    if(TAMO_PCH AND NOT TARGET tamo_test_pch)
      tamo_add_pch_target(tamo_test_pch
        HEADERS ${TAMO_PCH_HEADERS} <gmock/gmock.h> <gtest/gtest.h>
        LIBS gmock gtest
        VERSION_FILES /usr/src/googletest/googletest/include/gtest/gtest.h
                      /usr/src/googletest/googlemock/include/gmock/gmock.h)
      target_compile_options(tamo_test_pch PRIVATE ${TAMO_TEST_PCH_QUIET})
    endif()
    tamo_target_pch(${target} tamo_test_pch)
    if(TARGET tamo_test_pch)
      target_compile_options(${target} PRIVATE ${TAMO_TEST_PCH_QUIET})
    endif()
    return()
  endif()
  if(NOT TAMO_TEST_PCH)
    return()
  endif()
  if(NOT TARGET tamo_test_pch)
    add_library(tamo_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/PchCarrier.cpp)
    target_link_libraries(tamo_test_pch PRIVATE gmock gtest)
    target_precompile_headers(tamo_test_pch PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
    tamo_target_warnings(tamo_test_pch)
  endif()
  target_precompile_headers(${target} REUSE_FROM tamo_test_pch)
endfunction()

# A test's TIMEOUT only catches a hang. The native tests (sanitizer builds)
# run beside the Wine tests at a low priority (scripts/test): on a machine
# whose cores are all busy they get about a tenth of a core, and a test that
# takes 20 s alone then takes minutes. Their limits are this many times the
# given ones.
if(WIN32)
  set(TAMO_TEST_TIMEOUT_FACTOR 1)
else()
  set(TAMO_TEST_TIMEOUT_FACTOR 5)
endif()

# tamo_add_test(<name> MODULE <module> SOURCES ... [LIBS ...] [WHOLE | EACH [EXCEPT test ...]] [GUI]
#               [NO_MAIN] [SCRIPTED] [RESOURCES file.rc ...] [TIMEOUT seconds] [LOCKS lock ...])
# Adds one GoogleTest executable whose tests carry the module's label.
# Unit tests are discovered one CTest entry per test; WHOLE makes the whole
# executable a single CTest entry, which suits slow GUI, COM and DirectShow
# programs. GUI tests take the screen in turn (CTest resource lock "display"),
# since they move focus and read pixels. LOCKS names further shared resources the tests take in turn
# (the "clipboard" is one per display). SCRIPTED builds the executable without a CTest entry of its
# own: a driver script's entry runs it, with the peers it needs. TAMO_TEST_OUTPUT names the folder
# for files a person may look at.
# EACH gives every test of a program that starts the program its own CTest entry
# "<name>.<Suite>.<Test>" with all the locks (discovered entries can take only one), read from the
# sources' TEST and TEST_F lines at configure time, so one slow test cannot take its neighbours' time;
# TIMEOUT is then each test's own. EXCEPT leaves out tests that have entries of their own.
# <name>_TESTS lists the entries made.
function(tamo_add_test name)
  cmake_parse_arguments(ARG "WHOLE;EACH;GUI;NO_MAIN;SCRIPTED" "MODULE;TIMEOUT" "SOURCES;LIBS;RESOURCES;LOCKS;EXCEPT"
    ${ARGN})
  if(NOT ARG_MODULE)
    message(FATAL_ERROR "tamo_add_test(${name}): MODULE is required")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${TAMO_TEST_TIMEOUT_FACTOR}")
  set(sources ${ARG_SOURCES})
  if(WIN32)
    list(APPEND sources ${ARG_RESOURCES})
  endif()
  add_executable(${name} ${sources})
  if(ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE gmock gtest ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE gmock gtest_main ${ARG_LIBS})
  endif()
  target_compile_definitions(${name} PRIVATE
    TAMO_TEST_OUTPUT="${TAMO_PATH_PREFIX}${TAMO_TEST_OUTPUT_DIR}/${ARG_MODULE}"
    TAMO_SOURCE_DIR="${TAMO_PATH_PREFIX}${CMAKE_SOURCE_DIR}")
  tamo_target_warnings(${name})
  tamo_test_pch(${name})
  if(WIN32)
    # Test files are most of what the Windows builds compile, and how fast a
    # test runs hardly depends on the optimiser: they take -O1, the code under
    # test keeps its own level.
    target_compile_options(${name} PRIVATE -O1)
  endif()
  file(MAKE_DIRECTORY ${TAMO_TEST_OUTPUT_DIR}/${ARG_MODULE})

  if(NOT TAMO_RUNS_TESTS OR ARG_SCRIPTED)
    return()
  endif()
  set(properties LABELS ${ARG_MODULE} TIMEOUT ${ARG_TIMEOUT})
  set(locks ${ARG_LOCKS})
  if(ARG_GUI)
    list(APPEND locks display)
  endif()
  if(ARG_EACH)
    set(entries)
    foreach(source IN LISTS ARG_SOURCES)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
      file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${source} lines REGEX "^TEST(_F)?\\(")
      foreach(line IN LISTS lines)
        if(NOT line MATCHES "^TEST(_F)?\\( *([A-Za-z0-9_]+), *([A-Za-z0-9_]+)")
          continue()
        endif()
        set(test ${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
        if(test IN_LIST ARG_EXCEPT)
          continue()
        endif()
        add_test(NAME ${name}.${test} COMMAND ${name} --gtest_filter=${test})
        # A filter that matches nothing runs nothing and would pass.
        set_tests_properties(${name}.${test} PROPERTIES ${properties}
          FAIL_REGULAR_EXPRESSION "Running 0 tests from 0 test suites")
        if(locks)
          set_tests_properties(${name}.${test} PROPERTIES RESOURCE_LOCK "${locks}")
        endif()
        list(APPEND entries ${name}.${test})
      endforeach()
    endforeach()
    if(NOT entries)
      message(FATAL_ERROR "tamo_add_test(${name}): EACH found no tests in its sources")
    endif()
    set(${name}_TESTS ${entries} PARENT_SCOPE)
  elseif(ARG_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${properties})
    if(locks)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
    endif()
  else()
    # Discovered tests take their properties as a flat list: one lock only.
    list(LENGTH locks lock_count)
    if(lock_count GREATER 1)
      message(FATAL_ERROR "tamo_add_test(${name}): more than one lock needs WHOLE")
    elseif(locks)
      list(APPEND properties RESOURCE_LOCK ${locks})
    endif()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${properties})
  endif()
endfunction()

# Build-wide settings shared by every target of the project.
#
# TAMO_HOST is true in the native configuration, which builds only the
# platform-neutral libraries (no windows.h) with the sanitizers, for tests
# and fuzzing. TAMO_RUNS_TESTS is true where built tests can run here:
# natively, or x86_64 Windows under 64-bit Wine.

if(WIN32)
  set(TAMO_HOST OFF)
else()
  set(TAMO_HOST ON)
endif()

option(TAMO_TESTS "Build the tests" ON)
option(TAMO_FUZZ "Build the fuzz targets (host with clang only)" ON)
option(TAMO_SANITIZE "Build the host configuration with ASan and UBSan" ON)

if(TAMO_HOST OR CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
  set(TAMO_RUNS_TESTS ON)
else()
  set(TAMO_RUNS_TESTS OFF)
endif()

if(WIN32)
  # Windows 7 API level; Unicode throughout.
  add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE NOMINMAX)
endif()

if(WIN32)
  # Sections start on page boundaries in the file as in memory, so that the
  # loader can map them from the file as they are needed. With GNU ld's
  # default of 512 bytes Wine reads every section of an image into fresh
  # memory when it loads it, all of the program before its first line runs.
  add_link_options(-Wl,--file-alignment=4096)
endif()

if(TAMO_HOST AND TAMO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set(TAMO_WARNINGS -Wall -Wextra -Werror)

# Applies the project's warning policy to one of our own targets
# (third-party code such as GoogleTest keeps its own flags).
function(tamo_target_warnings target)
  target_compile_options(${target} PRIVATE ${TAMO_WARNINGS})
endfunction()

# A static library of ours: sources, include folder = the module's root so
# headers are named "module/Header.h", and our warnings.
function(tamo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;WIN32_SOURCES;WIN32_LIBS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(WIN32)
    list(APPEND sources ${ARG_WIN32_SOURCES})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(WIN32 AND ARG_WIN32_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_WIN32_LIBS})
  endif()
  tamo_target_warnings(${name})
  tamo_target_pch(${name} tamo_pch)
endfunction()

# A precompiled <windows.h> for the Windows builds, where it is most of what
# a Windows-side file compiles (a third to a half of its time). One header is
# made per build tree and every library and test reuses it, so nothing is
# precompiled twice. Only the files that include the Windows API anyway take
# it (cmake/pch/windows_sources.py lists them at configure time): forced on a
# platform-neutral file, its macros (near, small, ...) would rename that
# file's names. The standard library stays out: GCC 12 then reports false
# array bounds inside it. The native build does without.
option(TAMO_PCH "Precompile <windows.h> in the Windows builds" ON)
set(TAMO_PCH_HEADERS <winsock2.h> <windows.h>)
if(WIN32 AND TAMO_PCH)
  find_file(TAMO_MINGW_VERSION_HEADER _mingw_mac.h REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/pch/windows_sources.py ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE TAMO_WINDOWS_SOURCES OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" TAMO_WINDOWS_SOURCES "${TAMO_WINDOWS_SOURCES}")
endif()

# tamo_add_pch_target(<name> [HEADERS header...] [LIBS lib...] [VERSION_FILES file...]):
# the target that makes a precompiled header, <windows.h> unless HEADERS says
# otherwise; LIBS give it their include folders and definitions, and
# VERSION_FILES say which version of their headers it holds.
function(tamo_add_pch_target name)
  if(NOT WIN32 OR NOT TAMO_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS;VERSION_FILES" ${ARGN})
  if(NOT ARG_HEADERS)
    set(ARG_HEADERS ${TAMO_PCH_HEADERS})
  endif()
  add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/PchCarrier.cpp)
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
  tamo_target_warnings(${name})
  # The precompiled file holds its build folder's path, so ccache would key
  # the files that use it per checkout and share nothing between checkouts.
  # It reads this checksum of what the header is made from instead: the
  # compiler, its flags and the versions of the headers in it.
  get_directory_property(definitions COMPILE_DEFINITIONS)
  get_directory_property(options COMPILE_OPTIONS)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(versions)
  foreach(file IN ITEMS ${TAMO_MINGW_VERSION_HEADER} ${ARG_VERSION_FILES})
    file(SHA256 ${file} version)
    list(APPEND versions ${version})
  endforeach()
  string(SHA256 sum "${CMAKE_CXX_COMPILER};${CMAKE_CXX_COMPILER_VERSION};${CMAKE_CXX_FLAGS};\
${CMAKE_CXX_FLAGS_${config}};${definitions};${options};${TAMO_WARNINGS};${ARG_HEADERS};${ARG_LIBS};${versions}")
  file(WRITE ${CMAKE_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.gch.sum "${sum}\n")
endfunction()

# Makes the Windows-side C++ files of `target` compile with the precompiled
# header of `pch_target`; its other files compile as they are.
function(tamo_target_pch target pch_target)
  if(NOT TARGET ${pch_target})
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(with)
  set(without)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT path MATCHES "\\.(c|cc|cpp|cxx)$")
      continue()
    elseif(path IN_LIST TAMO_WINDOWS_SOURCES)
      list(APPEND with ${source})
    else()
      list(APPEND without ${source})
    endif()
  endforeach()
  if(with)
    target_precompile_headers(${target} REUSE_FROM ${pch_target})
    if(without)
      set_source_files_properties(${without} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endif()
endfunction()

# ccache, when the machine has it. Paths below the checkout's parent folder are
# hashed relative to it and the build folder is left out of the hash, so every
# checkout on the machine (clones, worktrees) shares one cache outside the tree.
option(TAMO_CCACHE "Compile through ccache when it is installed" ON)
find_program(TAMO_CCACHE_PROGRAM ccache)
if(TAMO_CCACHE AND TAMO_CCACHE_PROGRAM)
  get_filename_component(tamo_ccache_base "${CMAKE_SOURCE_DIR}" DIRECTORY)
  set(tamo_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${tamo_ccache_base} CCACHE_NOHASHDIR=1
      CCACHE_PCH_EXTSUM=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${TAMO_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${tamo_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${tamo_launcher})
endif()

# Debug information of the RelWithDebInfo builds: line tables only. That is
# what addr2line needs for a crash address and the sanitizers for their
# reports, at a third of the object size, so compiles, links and the shared
# compiler cache all carry less. A Debug build keeps full information.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-gline-tables-only>)
endif()

# lld links the native build's many test programs and fuzz targets in 60% of
# the time GNU ld takes. The MinGW builds stay with GNU ld: the lld of this
# Debian release leaves out the unwind entries of libstdc++'s shared (COMDAT)
# functions in their programs, and an exception thrown there skips its
# catch handlers.
option(TAMO_LLD "Link the native build with lld when it is installed" ON)
find_program(TAMO_LLD_PROGRAM ld.lld)
if(TAMO_LLD AND TAMO_LLD_PROGRAM AND TAMO_HOST AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_link_options(-fuse-ld=lld)
endif()

# After the launcher: the shared header is made through ccache too.
tamo_add_pch_target(tamo_pch)

# Third-party libraries as imported targets:
#   tamo::zlib, tamo::png, tamo::jpeg, tamo::minizip
# and, in a Windows build, TAMO_DEPS_GHOSTSCRIPT: the interpreter library's
# path (gsdll64.dll or gsdll32.dll), from scripts/build-ghostscript's cache.
# Windows builds take libpng, libjpeg-turbo and minizip from the cache that
# scripts/build-deps fills (TAMO_DEPS_ROOT/<triple>) and zlib from MinGW's
# package; the host build takes the system's libraries, except libjpeg and
# libpng, which the sanitized host build takes from scripts/build-host-deps's
# cache.

# The same folder that scripts/build-deps and scripts/build-host-deps fill.
if(DEFINED ENV{TAMO_DEPS_CACHE})
  set(tamo_deps_cache "$ENV{TAMO_DEPS_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(tamo_deps_cache "$ENV{XDG_CACHE_HOME}/tamo-deps")
else()
  set(tamo_deps_cache "$ENV{HOME}/.cache/tamo-deps")
endif()

if(WIN32)
  set(TAMO_DEPS_ROOT "${tamo_deps_cache}/current" CACHE PATH "Root of the cross-built dependency cache")
  set(TAMO_DEPS_PREFIX "${TAMO_DEPS_ROOT}/${TAMO_TRIPLE}")
  if(NOT EXISTS "${TAMO_DEPS_PREFIX}/.complete")
    message(FATAL_ERROR "Cross-built dependencies missing in ${TAMO_DEPS_PREFIX}: run scripts/setup")
  endif()
  # A prefix outside CMAKE_FIND_ROOT_PATH is invisible to find_* in a cross build.
  list(APPEND CMAKE_FIND_ROOT_PATH "${TAMO_DEPS_PREFIX}")
  # The interpreter library the conversion server carries; cached apart
  # from the other libraries, under its own key.
  set(TAMO_DEPS_GS_ROOT "${tamo_deps_cache}/gs-current" CACHE PATH "Root of the interpreter library's cache")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(gs_dll "${TAMO_DEPS_GS_ROOT}/${TAMO_TRIPLE}/gsdll64.dll")
  else()
    set(gs_dll "${TAMO_DEPS_GS_ROOT}/${TAMO_TRIPLE}/gsdll32.dll")
  endif()
  if(EXISTS "${TAMO_DEPS_GS_ROOT}/${TAMO_TRIPLE}/.complete")
    set(TAMO_DEPS_GHOSTSCRIPT "${gs_dll}")
  endif()
  set(ZLIB_USE_STATIC_LIBS ON)
endif()

find_package(ZLIB REQUIRED)
add_library(tamo::zlib ALIAS ZLIB::ZLIB)

function(tamo_import_static name header lib)
  find_path(${name}_INCLUDE ${header} REQUIRED)
  find_library(${name}_LIB NAMES ${lib} REQUIRED)
  # An imported library, not a bare path: the link line then puts what it
  # depends on (ARGN) after it wherever it appears.
  add_library(tamo_dep_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(tamo_dep_${name} PROPERTIES
    IMPORTED_LOCATION ${${name}_LIB}
    INTERFACE_INCLUDE_DIRECTORIES ${${name}_INCLUDE}
    INTERFACE_LINK_LIBRARIES "${ARGN}")
  add_library(tamo::${name} ALIAS tamo_dep_${name})
endfunction()

if(WIN32)
  tamo_import_static(png png.h libpng16.a tamo::zlib)
  tamo_import_static(jpeg jpeglib.h libjpeg.a)
  tamo_import_static(minizip minizip/unzip.h libminizip.a tamo::zlib)
elseif(TAMO_SANITIZE)
  # libjpeg and libpng built with the sanitizers (scripts/build-host-deps), so
  # their own reads and writes are checked in the host tests and fuzz targets.
  set(TAMO_HOST_DEPS_PREFIX "${tamo_deps_cache}/host-current" CACHE PATH "Root of the sanitized host libraries")
  if(NOT EXISTS "${TAMO_HOST_DEPS_PREFIX}/.complete" OR NOT EXISTS "${TAMO_HOST_DEPS_PREFIX}/lib/libpng16.a")
    message(FATAL_ERROR "Sanitized host libraries missing in ${TAMO_HOST_DEPS_PREFIX}: run scripts/setup")
  endif()
  add_library(tamo_dep_jpeg STATIC IMPORTED GLOBAL)
  set_target_properties(tamo_dep_jpeg PROPERTIES
    IMPORTED_LOCATION "${TAMO_HOST_DEPS_PREFIX}/lib/libjpeg.a"
    INTERFACE_INCLUDE_DIRECTORIES "${TAMO_HOST_DEPS_PREFIX}/include")
  add_library(tamo::jpeg ALIAS tamo_dep_jpeg)
  add_library(tamo_dep_png STATIC IMPORTED GLOBAL)
  set_target_properties(tamo_dep_png PROPERTIES
    IMPORTED_LOCATION "${TAMO_HOST_DEPS_PREFIX}/lib/libpng16.a"
    INTERFACE_INCLUDE_DIRECTORIES "${TAMO_HOST_DEPS_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "tamo::zlib;m")
  add_library(tamo::png ALIAS tamo_dep_png)
else()
  find_package(PNG)
  if(PNG_FOUND)
    add_library(tamo::png ALIAS PNG::PNG)
  endif()
  find_package(JPEG)
  if(JPEG_FOUND)
    add_library(tamo::jpeg ALIAS JPEG::JPEG)
  endif()
endif()

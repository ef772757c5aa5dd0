# tamo_zip_package(<zip out> <manifest source out> <manifest symbol>
#                  ENTRIES <name in zip> <file or generator expression> ...
#                  [TARGETS <targets that make those files>...])
# Zips the files at build time and writes the source of their manifest
# (a tamo::convserver::PackageManifest named <symbol>). Link the source into
# the program that carries the zip as a "ZIPFILE" resource.
set(TAMO_ZIP_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/MakeZipPackage.cmake CACHE INTERNAL "")

function(tamo_zip_package zip source symbol)
  cmake_parse_arguments(ARG "" "" "ENTRIES;TARGETS" ${ARGN})
  set(pairs)
  set(files)
  list(LENGTH ARG_ENTRIES count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARG_ENTRIES ${i} name)
    list(GET ARG_ENTRIES ${j} file)
    list(APPEND pairs "${name}|${file}")
    list(APPEND files "${file}")
  endforeach()
  string(REPLACE ";" "," pairs "${pairs}")
  get_filename_component(stem ${zip} NAME_WE)
  add_custom_command(
    OUTPUT ${zip} ${source}
    COMMAND ${CMAKE_COMMAND} -DZIP=${zip} -DSOURCE=${source} -DSYMBOL=${symbol}
            -DSTAGE=${CMAKE_CURRENT_BINARY_DIR}/${stem}.stage "-DENTRIES=${pairs}"
            -P ${TAMO_ZIP_PACKAGE_SCRIPT}
    DEPENDS ${files} ${ARG_TARGETS} ${TAMO_ZIP_PACKAGE_SCRIPT}
    COMMENT "Packing ${stem}"
    VERBATIM)
endfunction()

# Script mode: zips files under the names given and writes the manifest the
# server checks them against.
#   -DZIP=<out.zip> -DSOURCE=<out.cpp> -DSYMBOL=<manifest variable> -DSTAGE=<scratch folder>
#   -DENTRIES=<name>|<file>,<name>|<file>,...
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
string(REPLACE "," ";" entries "${ENTRIES}")
set(names)
set(rows)
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  get_filename_component(folder "${STAGE}/${name}" DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE "${path}" "${STAGE}/${name}")
  file(SHA256 "${path}" hash)
  file(SIZE "${path}" size)
  list(APPEND names "${name}")
  string(APPEND rows "    {\"${name}\", ${size}u, \"${hash}\"},\n")
endforeach()

file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip --mtime=2020-01-01 -- ${names}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Cannot zip ${ZIP}")
endif()

file(WRITE ${SOURCE}.new "// Written by the build from the files of ${SYMBOL}'s package.
#include \"convserver/package/PackageManifest.h\"

namespace tamo::convserver {

namespace {

const PackageFile kFiles[] = {
${rows}};

}  // namespace

extern const PackageManifest ${SYMBOL};
const PackageManifest ${SYMBOL}{kFiles, sizeof(kFiles) / sizeof(kFiles[0])};

}  // namespace tamo::convserver
")
file(COPY_FILE ${SOURCE}.new ${SOURCE} ONLY_IF_DIFFERENT)
file(REMOVE ${SOURCE}.new)

# tamo_add_subdirectories(): adds every direct subfolder that has a
# CMakeLists.txt, so that independent layers of one module (platform/ui,
# platform/wmf, ...) join the build without editing a shared list.
function(tamo_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS children)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

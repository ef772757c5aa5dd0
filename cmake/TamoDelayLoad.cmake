# Delay-loaded system DLLs: a program imports the functions of the named
# DLLs through import libraries made by dlltool --output-delaylib, so a DLL
# is loaded at the first call into it (MinGW-w64's runtime holds the helper,
# __delayLoadHelper2) instead of with the program before its entry point.
# Only for system DLLs first used after the program's window shows: a DLL
# that cannot load then ends the program, as it would have at its start.
#
#     tamo_delay_load(<target> <dll>...)
#
# Each delay library carries the system import library's own name in a
# folder of the target's that the linker searches first, so every library of
# ours that links the DLL by name gets the delayed form in this target alone
# (its tests keep the ordinary import). The delay library holds the DLL's
# functions only: its data exports and the few plain objects the system
# library carries (such as ws2_32's in6addr_any) fail the link if used.
function(tamo_delay_load target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-delayload)
  set(libs)
  foreach(dll IN LISTS ARGN)
    string(REGEX REPLACE "\\.[^.]*$" "" name ${dll})
    string(TOLOWER ${name} name)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${name}.a
                    OUTPUT_VARIABLE import_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${import_lib}" OR NOT EXISTS "${import_lib}")
      message(FATAL_ERROR "tamo_delay_load: the toolchain has no lib${name}.a")
    endif()
    execute_process(COMMAND ${CMAKE_NM} ${import_lib} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "tamo_delay_load: ${CMAKE_NM} cannot read ${import_lib}")
    endif()
    # A function import has its thunk (T name) beside its address slot
    # (I __imp_name); a data import has the slot alone and is left out.
    string(REGEX MATCHALL " T [^\n]+" thunks "${symbols}")
    list(TRANSFORM thunks REPLACE "^ T " "")
    string(REGEX MATCHALL " I __imp_[^\n]+" slots "${symbols}")
    list(TRANSFORM slots REPLACE "^ I __imp_" "")
    set(exports)
    foreach(symbol IN LISTS slots)
      if(symbol IN_LIST thunks)
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
          # 32-bit C names carry a leading underscore.
          string(REGEX REPLACE "^_" "" symbol ${symbol})
        endif()
        list(APPEND exports ${symbol})
      endif()
    endforeach()
    if(NOT exports)
      message(FATAL_ERROR "tamo_delay_load: no functions in ${import_lib}")
    endif()
    list(REMOVE_DUPLICATES exports)
    list(JOIN exports "\n" exports)
    set(def ${dir}/${name}.def)
    file(CONFIGURE OUTPUT ${def} CONTENT "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
    set(lib ${dir}/lib${name}.a)
    # --kill-at: 32-bit stdcall functions are imported by their plain names.
    add_custom_command(OUTPUT ${lib}
      COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${def} --dllname ${dll} --output-delaylib ${lib}
      DEPENDS ${def}
      COMMENT "Delay-load library for ${dll}")
    list(APPEND libs ${lib})
  endforeach()
  add_custom_target(${target}_delayload DEPENDS ${libs})
  add_dependencies(${target} ${target}_delayload)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${libs})
  target_link_directories(${target} BEFORE PRIVATE ${dir})
endfunction()

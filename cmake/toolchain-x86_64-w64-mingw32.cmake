# Cross build for x86_64 Windows with the posix thread model of MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TAMO_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${TAMO_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMO_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${TAMO_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TAMO_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Plain -static: libgcc, libstdc++ and winpthread all go into the binary,
# so every product imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

#pragma once
// The file of a loaded module and the version block of a file.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace morvu {

// The path of the module's file; null means the program.
std::string ModuleFilePath(HMODULE module);

// The whole version block of the file (null: the program's own), for the
// Windows version functions to read. Throws SystemErrException when the file
// has none or cannot be read.
std::vector<std::uint8_t> FileVersionData(const char* fileName);

}  // namespace morvu

/*
 * Finds a loaded module's path and reads a file's version block for the caller to query.
 */
#include "remote/display/gdi/ModuleFile.h"

#include "remote/display/gdi/SystemErrorText.h"

namespace morvu {

std::string ModuleFilePath(HMODULE module)
{
    char path[MAX_PATH] = "";
    const DWORD length = ::GetModuleFileNameA(module ? module : ::GetModuleHandleA(nullptr), path, MAX_PATH);
    // A failed call returns 0, which gives an empty path.
    return std::string(path, length < MAX_PATH ? length : MAX_PATH);
}

std::vector<std::uint8_t> FileVersionData(const char* fileName)
{
    const std::string name = fileName ? std::string(fileName) : ModuleFilePath(nullptr);
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(name.c_str(), &handle);
    // The size comes first because it sets the buffer; zero means that there is no version block
    // or that it cannot be read.
    if (size == 0)
        ThrowLastError();
    std::vector<std::uint8_t> block(size);
    if (!::GetFileVersionInfoA(name.c_str(), 0, size, block.data()))
        ThrowLastError();
    return block;
}

}  // namespace morvu

/*
 * Carries out the replacement steps with Win32 calls, reporting failure as an empty name or false.
 */
#include <windows.h>

#include "board/model/FileReplace.h"

std::string CreateTemporaryFileBeside(const std::string& target)
{
    const std::size_t slash = target.find_last_of("\\/");
    // The slash is kept: "C:\b.txt" gives the root "C:\", whereas "C:" would mean that drive's
    // current folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    char temporary[MAX_PATH];
    // The 0 makes Windows pick a unique number and create the file, which reserves the name.
    if (GetTempFileNameA(folder.c_str(), "tmp", 0, temporary) == 0)
        return std::string();
    return temporary;
}

bool FlushFileToDisk(const std::string& path)
{
    // FlushFileBuffers needs write access; share mode 0 makes the open fail while another handle
    // to the file is open.
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = FlushFileBuffers(file) != FALSE;
    return CloseHandle(file) != FALSE && flushed;
}

bool ReplaceFileWith(const std::string& source, const std::string& target)
{
    return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           FALSE;
}

void RemoveFileQuietly(const std::string& path)
{
    DeleteFileA(path.c_str());
}

#include "recorder/screen/UserDataFolder.h"

#include <windows.h>
#include <shlobj.h>

namespace {

// Longer paths are not taken: the files in the folder are opened by ANSI name.
constexpr DWORD kMaxFolderChars = MAX_PATH;

// %APPDATA% as the environment gives it (so a caller can place it), else as
// the shell knows it; empty when neither is an absolute path.
std::string ApplicationDataFolder()
{
    char path[kMaxFolderChars] = {};
    const DWORD length = GetEnvironmentVariableA("APPDATA", path, kMaxFolderChars);
    std::string folder;
    if (length > 0 && length < kMaxFolderChars)
        folder.assign(path, length);
    else if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                        SHGFP_TYPE_CURRENT, path)))
        folder = path;
    const bool absolute = (folder.size() >= 3 && folder[1] == ':' && folder[2] == '\\') ||
                          (folder.size() >= 2 && folder[0] == '\\' && folder[1] == '\\');
    if (!absolute)
        return std::string();
    if (folder.back() != '\\')
        folder.push_back('\\');
    return folder;
}

}  // namespace

std::string UserDataFolder()
{
    const std::string base = ApplicationDataFolder();
    if (base.empty())
        return std::string();
    const std::string folder = base + kUserDataFolderName + "\\";
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return std::string();
    return folder;
}

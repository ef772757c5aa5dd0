#include "platform/security/LibrarySearch.h"

namespace tamo::security {

namespace {

using SetDefaultDllDirectoriesProc = BOOL(WINAPI*)(DWORD);

constexpr DWORD kSearchDefaultDirs = 0x00001000;  // LOAD_LIBRARY_SEARCH_DEFAULT_DIRS

}  // namespace

bool LibrarySearch::Restrict()
{
    // The current folder also leaves the older search that loads with
    // LOAD_WITH_ALTERED_SEARCH_PATH still use.
    ::SetDllDirectoryW(L"");
    // Looked up: a system without the update that brought it has no export.
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesProc>(reinterpret_cast<void*>(
                                         ::GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                   : nullptr;
    return setDefault && setDefault(kSearchDefaultDirs) != FALSE;
}

}  // namespace tamo::security

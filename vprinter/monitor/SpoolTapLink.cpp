/*
 * Loads spooltap.dll on first use and hands out one shared link to its three functions. The lock
 * keeps two jobs from loading it at once, and a failed try leaves `loaded` false, so the next call
 * tries again.
 */
#include "vprinter/monitor/SpoolTapLink.h"

#include <mutex>
#include <string>

namespace tamo::vprinter {

namespace {

template <typename Fn>
Fn Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

SpoolTapLink* SpoolTapLink::Get()
{
    static std::mutex lock;
    static SpoolTapLink link;
    static bool loaded = false;
    std::lock_guard<std::mutex> guard(lock);
    if (loaded)
        return &link;
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT chars = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (chars == 0 || chars > MAX_PATH)
        return nullptr;
    const std::wstring path = std::wstring(folder) + L"\\spooltap.dll";
    // With a full path, this flag makes the library's own dependencies be looked for beside it
    // first.
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return nullptr;
    link.m_startDoc = Export<JobFn>(module, "startDoc");
    link.m_procDoc = Export<DataFn>(module, "procDoc");
    link.m_endDoc = Export<JobFn>(module, "endDoc");
    // The link needs all three functions. The error is set after FreeLibrary, so that call cannot
    // replace it.
    if (!link.m_startDoc || !link.m_procDoc || !link.m_endDoc) {
        ::FreeLibrary(module);
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    loaded = true;
    return &link;
}

}  // namespace tamo::vprinter

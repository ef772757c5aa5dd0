/*
 * Writes and removes the registry entries that let COM load a filter library and the graph manager
 * find its filters. AMovieDllRegisterServer2 runs over g_Templates and uses the other two
 * functions: one for the COM server key, one for the filter mapper record. Registering writes the
 * server keys first; removal takes them away last.
 */
#include <string>

#include "platform/dshow/ClassFactory.h"

namespace {

std::wstring ClassKey(REFCLSID classId)
{
    // A GUID in braces takes 38 characters plus the terminator, so 64 is enough.
    wchar_t text[64];
    StringFromGUID2(classId, text, 64);
    return std::wstring(L"Software\\Classes\\CLSID\\") + text;
}

// A null name sets the key's default value. The size is in bytes and includes the terminator:
// "Both" gives (4 + 1) * 2 = 10.
void SetText(HKEY key, LPCWSTR name, LPCWSTR value)
{
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((lstrlenW(value) + 1) * sizeof(WCHAR)));
}

}  // namespace

// Under HKLM: Wine ignores per-user classes when it activates.
HRESULT AMovieSetupRegisterServer(REFCLSID classId, LPCWSTR description, LPCWSTR modulePath)
{
    const std::wstring key = ClassKey(classId);
    if (!modulePath) {
        // The whole tree goes, InprocServer32 included. A key that is already absent counts as
        // removed, so removal can be repeated.
        const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
    }
    HKEY classKey = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                     &classKey, nullptr);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    if (description)
        SetText(classKey, nullptr, description);
    HKEY server = nullptr;
    status =
        RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
    // Closed before the status is checked, so the failure path does not leak it.
    RegCloseKey(classKey);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    SetText(server, nullptr, modulePath);
    SetText(server, L"ThreadingModel", L"Both");
    RegCloseKey(server);
    return S_OK;
}

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* filter, IFilterMapper2* mapper, BOOL registering,
                                   const CLSID* category, const WCHAR* instance)
{
    if (!filter || !mapper)
        return E_POINTER;
    const CLSID* where = category ? category : &CLSID_LegacyAmFilterCategory;
    // The category entry is named by its instance: removal must name the
    // same one, or the mapper looks for the class id's name and leaves ours.
    const WCHAR* name = instance ? instance : filter->strName;
    if (!registering) {
        const HRESULT hr = mapper->UnregisterFilter(where, name, *filter->clsID);
        // Already gone counts as removed.
        return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == VFW_E_NOT_FOUND ? S_OK : hr;
    }
    REGFILTER2 record = {};
    // Version 1 tells the mapper to read the pins from cPins and rgPins; the record points at the
    // template's pin array without copying it.
    record.dwVersion = 1;
    record.dwMerit = filter->dwMerit;
    record.cPins = filter->nPins;
    record.rgPins = filter->lpPin;
    return mapper->RegisterFilter(*filter->clsID, filter->strName, nullptr, where, name, &record);
}

STDAPI AMovieDllRegisterServer2(BOOL registering)
{
    WCHAR path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(g_hInst, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut short, and registering a truncated path would
    // leave classes that cannot load.
    if (length == 0 || length >= MAX_PATH)
        return E_FAIL;
    HRESULT hr = S_OK;
    if (registering) {
        for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i)
            hr = AMovieSetupRegisterServer(*g_Templates[i].m_ClsID, g_Templates[i].m_Name, path);
        if (FAILED(hr))
            return hr;
    }
    // The entry points may be called by a plain loader (an installer, a
    // test) on a thread without COM: the filter mapper needs it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IFilterMapper2* mapper = nullptr;
    hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                          reinterpret_cast<void**>(&mapper));
    if (SUCCEEDED(hr)) {
        for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) {
            if (g_Templates[i].m_pAMovieSetup_Filter)
                hr = AMovieSetupRegisterFilter2(g_Templates[i].m_pAMovieSetup_Filter, mapper, registering);
        }
        // The mapper must be released before CoUninitialize, which may unload the library that
        // implements it.
        mapper->Release();
    }
    // Only a successful CoInitializeEx is balanced, S_FALSE included. It fails if the thread
    // already uses another apartment model; COM is still usable then, and that initialization
    // belongs to someone else.
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!registering) {
        for (int i = 0; i < g_cTemplates; ++i) {
            // Removal goes on after a failure, in the mapper or in an earlier class, so that as
            // much as possible is cleared; hr keeps the first error.
            const HRESULT removed = AMovieSetupRegisterServer(*g_Templates[i].m_ClsID, nullptr, nullptr);
            if (SUCCEEDED(hr))
                hr = removed;
        }
    }
    return hr;
}

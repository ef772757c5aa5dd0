/*
 * Registers, unregisters and reads the type library stored in a module. Registration leaves the
 * main entries to the system and adds one under the neutral locale for a library that has another
 * locale. Removal undoes both by asking the system for each platform's entry and then deleting
 * what is left under the library's key. Type information is loaded straight from the module's
 * path, without touching the registry.
 */
#include "platform/com/TypeLibrary.h"

#include <oleauto.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/com/RegistryKey.h"
#include "platform/ui/ComPtr.h"

namespace tamo::com {

namespace {

// Module paths may be long; the loader reports truncation by filling the buffer.
constexpr DWORD kMaxModulePathChars = 32768;

std::wstring LibraryKey(REFGUID libraryId)
{
    // The braced text of a GUID takes 38 characters and a NUL, so 64 is ample.
    wchar_t text[64] = {};
    ::StringFromGUID2(libraryId, text, 64);
    return std::wstring(L"TypeLib\\") + text;
}

const wchar_t* PlatformName()
{
    // Follows the pointer size of this build, since a module registers itself for its own bitness.
    return sizeof(void*) == 8 ? L"win64" : L"win32";
}

LSTATUS WriteDefaultValue(const std::wstring& path, const std::wstring& value)
{
    RegistryKey key;
    const LSTATUS status = key.Create(HKEY_CLASSES_ROOT, path);
    return status == ERROR_SUCCESS ? key.SetString(nullptr, value) : status;
}

}  // namespace

std::wstring ModulePath(HMODULE module)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    // A result as long as the buffer means the path was cut, so the buffer doubles from 260 up to
    // 33280. If even that is filled, or the call fails, the path comes back empty.
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        if (buffer.size() >= kMaxModulePathChars)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

HRESULT RegisterTypeLibrary(const std::wstring& modulePath)
{
    ui::ComPtr<ITypeLib> library;
    HRESULT hr = ::LoadTypeLibEx(modulePath.c_str(), REGKIND_REGISTER, library.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    TLIBATTR* attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (FAILED(hr))
        return hr;
    // Copied because the library's own structure is gone after ReleaseTLibAttr, while its fields
    // are needed below.
    const TLIBATTR copy = *attributes;
    library->ReleaseTLibAttr(attributes);
    if (copy.lcid == LOCALE_NEUTRAL)
        return S_OK;
    // Wine's automation marshaller finds a library under the neutral locale
    // only, so a library of another locale is listed there as well.
    wchar_t version[32];
    // Version numbers in the key are hexadecimal: 1.10 gives \1.a\0\, where the 0 is the neutral
    // locale.
    std::swprintf(version, 32, L"\\%x.%x\\0\\", copy.wMajorVerNum, copy.wMinorVerNum);
    const std::wstring key = LibraryKey(copy.guid) + version + PlatformName();
    const LSTATUS status = WriteDefaultValue(key, modulePath);
    return HRESULT_FROM_WIN32(status);
}

HRESULT UnregisterTypeLibrary(REFGUID libraryId, WORD major, WORD minor, LCID locale)
{
    const HRESULT hr = ::UnRegisterTypeLib(libraryId, major, minor, locale, SYS_WIN32);
    // Registered by a 64-bit server the library sits under win64.
    const HRESULT hr64 = ::UnRegisterTypeLib(libraryId, major, minor, locale, SYS_WIN64);
    // What the system left (the neutral-locale entry, empty version keys).
    const LSTATUS removed = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, LibraryKey(libraryId).c_str());
    if (removed == ERROR_SUCCESS)
        ::RegDeleteKeyW(HKEY_CLASSES_ROOT, LibraryKey(libraryId).c_str());
    // One removed entry is enough, as a server is usually registered for one platform only.
    if (SUCCEEDED(hr) || SUCCEEDED(hr64))
        return S_OK;
    // With both calls failed, the 32-bit call's code decides: these three count as success, others
    // go back to the caller.
    if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_CANTLOADLIBRARY || hr == TYPE_E_LIBNOTREGISTERED)
        return S_OK;
    return hr;
}

HRESULT LoadTypeInfo(const std::wstring& modulePath, REFIID iid, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    ui::ComPtr<ITypeLib> library;
    const HRESULT hr = ::LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, library.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    return library->GetTypeInfoOfGuid(iid, info);
}

}  // namespace tamo::com

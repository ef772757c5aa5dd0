/*
 * Remembers in the registry which printers and ports were installed, one key per list with an
 * entry per name. RecordInstalled adds a name, ReadInstalled returns the names and ForgetInstalled
 * drops one. ForgetEmptyState removes the keys of empty lists, so it belongs after the last
 * ForgetInstalled.
 */
#include "vprinter/setup/InstalledState.h"

namespace tamo::vprinter {

namespace {

std::wstring KeyOf(InstalledList list)
{
    return std::wstring(kInstalledStateKey) + (list == InstalledList::Printers ? L"\\Printers" : L"\\Ports");
}

}  // namespace

bool RecordInstalled(InstalledList list, const std::wstring& name)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyOf(list).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The name is stored as the value's name, so recording it twice leaves one entry;
    // ReadInstalled does not ask for the data.
    const bool written = ::RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                                          sizeof(wchar_t)) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return written;
}

// The result is a copy, so a caller can forget entries while walking it without shifting the
// registry's indexes. A missing key reads as an empty list.
std::vector<std::wstring> ReadInstalled(InstalledList list)
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyOf(list).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0; index < kMaxListedItems; ++index) {
        wchar_t name[kMaxListedNameChars + 1] = {};
        DWORD chars = kMaxListedNameChars + 1;
        const LSTATUS status = ::RegEnumValueW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // A name too long for us was not written by us.
        if (status == ERROR_SUCCESS)
            names.emplace_back(name, chars);
    }
    ::RegCloseKey(key);
    return names;
}

void ForgetInstalled(InstalledList list, const std::wstring& name)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyOf(list).c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    ::RegDeleteValueW(key, name.c_str());
    ::RegCloseKey(key);
}

void ForgetEmptyState()
{
    for (InstalledList list : {InstalledList::Printers, InstalledList::Ports}) {
        // Checked first because RegDeleteKeyW would delete a key together with its values.
        if (ReadInstalled(list).empty())
            ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, KeyOf(list).c_str());
    }
    // Each fails while a key is left under it: another product of the vendor
    // keeps its key.
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kInstalledStateKey);
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kVendorKey);
}

}  // namespace tamo::vprinter

#include "platform/ui/DesktopToolbarRecord.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace tamo::ui {

namespace {

constexpr wchar_t kRecordKey[] = L"Software\\TamoPresenter\\Desktop toolbars";
// Value names are the roles the program gives its toolbars; anything longer
// is not ours and is dropped with the rest.
constexpr DWORD kMaxRoleChars = 64;
// More values than the program has toolbars means the key was written by
// someone else: only this many are looked at.
constexpr DWORD kMaxRecords = 16;

// A recorded handle may be removed from the shell's list when no window has it
// any more, or when it is a window of this process, which registers nothing
// before the leftovers are gone. A live window of another process is left
// alone: the handle was reused and that toolbar, if it is one, is not ours.
bool IsLeftOver(HWND window)
{
    if (!::IsWindow(window))
        return true;
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process == ::GetCurrentProcessId();
}

}  // namespace

void DesktopToolbarRecord::Registered(HWND window) const
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const ULONGLONG handle = reinterpret_cast<ULONG_PTR>(window);
    ::RegSetValueExW(key, m_role, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&handle), sizeof handle);
    ::RegCloseKey(key);
}

void DesktopToolbarRecord::Removed() const
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    ::RegDeleteValueW(key, m_role);
    ::RegCloseKey(key);
}

void DesktopToolbarRecord::RemoveLeftovers()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    std::vector<std::wstring> names;
    for (DWORD index = 0; index < kMaxRecords; ++index) {
        wchar_t name[kMaxRoleChars + 1] = {};
        DWORD nameChars = kMaxRoleChars + 1;
        DWORD type = 0;
        ULONGLONG handle = 0;
        DWORD bytes = sizeof handle;
        const LSTATUS status = ::RegEnumValueW(key, index, name, &nameChars, nullptr, &type,
                                               reinterpret_cast<BYTE*>(&handle), &bytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_SUCCESS)
            names.emplace_back(name, nameChars);
        if (status != ERROR_SUCCESS || type != REG_QWORD || bytes != sizeof handle ||
            handle > static_cast<ULONG_PTR>(-1))
            continue;
        HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(handle));
        if (window && IsLeftOver(window)) {
            APPBARDATA data = {};
            data.cbSize = sizeof data;
            data.hWnd = window;
            ::SHAppBarMessage(ABM_REMOVE, &data);
        }
    }
    for (const std::wstring& name : names)
        ::RegDeleteValueW(key, name.c_str());
    ::RegCloseKey(key);
}

}  // namespace tamo::ui

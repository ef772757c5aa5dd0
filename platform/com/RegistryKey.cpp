/*
 * Wraps one registry handle with a single owner: moving passes it on, and opening, creating or
 * destroying first closes what was held. The value functions work on the handle left by the last
 * Create or Open and report failure through their return value. The static functions start from a
 * parent key and need no open object.
 */
#include "platform/com/RegistryKey.h"

#include <utility>
#include <vector>

namespace tamo::com {

namespace {

// A string value larger than this is not one of ours.
constexpr DWORD kMaxStringValueBytes = 64 * 1024;

}  // namespace

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept
{
    // Without this test, self-assignment would close the key and leave the object empty.
    if (this != &other) {
        Close();
        m_key = std::exchange(other.m_key, nullptr);
    }
    return *this;
}

LSTATUS RegistryKey::Create(HKEY parent, const std::wstring& path)
{
    Close();
    return ::RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                             nullptr, &m_key, nullptr);
}

LSTATUS RegistryKey::Open(HKEY parent, const std::wstring& path, REGSAM access)
{
    Close();
    const LSTATUS status = ::RegOpenKeyExW(parent, path.c_str(), 0, access, &m_key);
    if (status != ERROR_SUCCESS)
        m_key = nullptr;
    return status;
}

void RegistryKey::Close()
{
    if (m_key)
        ::RegCloseKey(m_key);
    m_key = nullptr;
}

LSTATUS RegistryKey::SetString(const wchar_t* name, const std::wstring& value)
{
    // The size is in bytes and includes the terminating zero: a two-character text gives 6.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
}

LSTATUS RegistryKey::SetDword(const wchar_t* name, DWORD value)
{
    return ::RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LSTATUS RegistryKey::SetBinary(const wchar_t* name, const BYTE* bytes, DWORD sizeBytes)
{
    return ::RegSetValueExW(m_key, name, 0, REG_BINARY, bytes, sizeBytes);
}

LSTATUS RegistryKey::DeleteValue(const wchar_t* name)
{
    const LSTATUS status = ::RegDeleteValueW(m_key, name);
    // A value that is already absent counts as deleted, so a removal can be repeated.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

bool RegistryKey::GetString(const wchar_t* name, std::wstring& value) const
{
    DWORD type = 0;
    DWORD bytes = 0;
    // This first query asks only for type and size, so the limit is checked before the buffer is
    // allocated.
    if (::RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
        return false;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes > kMaxStringValueBytes)
        return false;
    // Stored strings may lack their terminating zero, and the extra zeroed element supplies it: 4
    // bytes of text get 3 elements.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    // The size passed in is still the one from the first query, so a value that has grown since
    // fails here instead of overrunning the buffer.
    if (::RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) !=
        ERROR_SUCCESS) {
        return false;
    }
    value.assign(buffer.data());
    return true;
}

bool RegistryKey::HasValue(const wchar_t* name) const
{
    return ::RegQueryValueExW(m_key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

LSTATUS RegistryKey::DeleteTree(HKEY parent, const std::wstring& path)
{
    const LSTATUS status = ::RegDeleteTreeW(parent, path.c_str());
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    // RegDeleteTree leaves the key itself when `path` names one.
    const LSTATUS removed = ::RegDeleteKeyW(parent, path.c_str());
    return removed == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : removed;
}

bool RegistryKey::Exists(HKEY parent, const std::wstring& path)
{
    // The local key closes its handle on return. A key that exists but can't be opened for reading
    // gives false too.
    RegistryKey key;
    return key.Open(parent, path) == ERROR_SUCCESS;
}

}  // namespace tamo::com

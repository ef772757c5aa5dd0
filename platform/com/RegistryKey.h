#pragma once
// An open registry key. Registration writes its keys and values through
// this in code; each operation returns the registry's own error code.
#include <windows.h>

#include <string>

namespace tamo::com {

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { Close(); }
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens or creates `path` below `parent` for reading and writing.
    LSTATUS Create(HKEY parent, const std::wstring& path);
    LSTATUS Open(HKEY parent, const std::wstring& path, REGSAM access = KEY_READ);
    void Close();

    LSTATUS SetString(const wchar_t* name, const std::wstring& value);
    LSTATUS SetDword(const wchar_t* name, DWORD value);
    LSTATUS SetBinary(const wchar_t* name, const BYTE* bytes, DWORD sizeBytes);
    LSTATUS DeleteValue(const wchar_t* name);
    // Reads a string value; false when missing or not a string.
    bool GetString(const wchar_t* name, std::wstring& value) const;
    bool HasValue(const wchar_t* name) const;

    HKEY Get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

    // Deletes `path` below `parent` with everything under it; a missing key
    // counts as deleted.
    static LSTATUS DeleteTree(HKEY parent, const std::wstring& path);
    static bool Exists(HKEY parent, const std::wstring& path);

private:
    HKEY m_key = nullptr;
};

}  // namespace tamo::com

/*
 * Writes the registry entries that make the shell open .WBX and .RVZ files with a given program.
 * The free functions fill one CFileAssociation and call Register once per extension; the open
 * command goes under both the extension's key and the ProgID's key. Values pass through
 * SetDefaultValue, which drops registry errors, so Register returns true even when nothing was
 * written.
 */
#include "app/startup/FileAssociation.h"

#include <windows.h>

namespace {

// Writes `text` as the default value of `key` under HKEY_CLASSES_ROOT.
void SetDefaultValue(const std::string& key, const std::string& text)
{
    if (key.empty()) {
        SetLastError(static_cast<DWORD>(E_INVALIDARG));
        return;
    }
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return;
    // The size counts the terminating null, which REG_SZ data must include: 3 characters are
    // written as 4 bytes.
    RegSetValueExA(handle, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(handle);
}

constexpr char kOpenCommandKey[] = "\\shell\\open\\command";

}  // namespace

void CFileAssociation::Clear()
{
    m_extension.clear();
    m_openCommand.clear();
    m_progId.clear();
    m_description.clear();
    m_defaultIcon.clear();
}

bool CFileAssociation::Register()
{
    RegisterExtension();
    RegisterProgId();
    return true;
}

bool CFileAssociation::RegisterExtension()
{
    if (m_extension.empty())
        return true;
    const std::string key = "." + m_extension;
    SetDefaultValue(key, m_progId);
    if (!m_openCommand.empty())
        SetDefaultValue(key + kOpenCommandKey, m_openCommand);
    return true;
}

bool CFileAssociation::RegisterProgId()
{
    if (m_progId.empty())
        return true;
    SetDefaultValue(m_progId, m_description);
    if (!m_defaultIcon.empty())
        SetDefaultValue(m_progId + "\\DefaultIcon", m_defaultIcon);
    if (!m_openCommand.empty())
        SetDefaultValue(m_progId + kOpenCommandKey, m_openCommand);
    return true;
}

void RegisterFileAssociations(const std::string& programPath)
{
    const std::string quotedPath = "\"" + programPath + "\"";
    CFileAssociation association;
    association.SetExtension("WBX");
    association.SetOpenCommand(quotedPath + " \"%1\"");
    association.SetProgId(kDocumentProgId);
    association.SetDefaultIcon(quotedPath + ",0");
    association.Register();
    // Only the extension changes; the other fields keep their values, so this Register writes the
    // same ProgID entries again.
    association.SetExtension("RVZ");
    association.Register();
}

void RegisterFileAssociations()
{
    char path[520];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that does not fit is cut and reported as the buffer size, 520, so a cut path is never
    // registered.
    if (length == 0 || length >= sizeof path)
        return;
    RegisterFileAssociations(std::string(path, length));
}

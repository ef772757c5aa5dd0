#include "convserver/output/PageFolder.h"

#include <objbase.h>

#include <cstdio>
#include <stdexcept>

namespace tamo::convserver {

namespace {

constexpr int kMaxCreateAttempts = 8;

std::wstring TempFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH)
        throw std::runtime_error("The temporary folder cannot be found");
    return std::wstring(buffer, length);
}

std::wstring RandomName()
{
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid)))
        throw std::runtime_error("No name can be made for a page folder");
    wchar_t text[64] = {};
    swprintf(text, 64, L"zpg%08lx%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x",
             static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
             guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

}  // namespace

PageFolder::PageFolder()
{
    const std::wstring parent = TempFolder();
    for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
        std::wstring path = parent + RandomName();
        // Fails when anything of that name exists: the folder is ours alone.
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            m_path = std::move(path);
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("Cannot create a folder for the page images");
}

PageFolder::~PageFolder()
{
    // Only plain files are deleted; anything else that appeared here (a
    // folder, a link) is left alone, and the folder then stays.
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((m_path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            DeleteFileW((m_path + L"\\" + entry.cFileName).c_str());
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(m_path.c_str());
}

std::wstring PageFolder::NextBaseName()
{
    wchar_t name[32] = {};
    swprintf(name, 32, L"\\page%04u", m_nextNumber++);
    return m_path + name;
}

}  // namespace tamo::convserver

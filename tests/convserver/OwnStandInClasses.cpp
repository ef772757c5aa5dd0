/*
 * Registers a set of freshly generated classes that share one server program, and removes their
 * registry entries on destruction. The constructor needs two passes: the command line lists every
 * CLSID, so it is complete only once the last one is made. The two static functions need no
 * object. A test takes the process ids with Running before it starts anything and later hands them
 * to WaitUntilOnlyThoseRun, so that processes already there don't count.
 */
#include "OwnStandInClasses.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>

#include "platform/com/RegistryKey.h"

namespace tamo::convserver::test {

namespace {

// A killed stand-in's process is gone within a few seconds; an idle one
// ends on its own after its idle time.
constexpr int kEndPolls = 600;
// 600 polls of 50 ms bound the wait to about 30 seconds, plus the time the snapshots take.
constexpr DWORD kEndPollMs = 50;

std::wstring FileNameOf(const std::wstring& path)
{
    // A bare file name has no separator and comes back unchanged, so callers may pass a full path
    // or just a name.
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

OwnStandInClasses::OwnStandInClasses(const std::wstring& progIdStem, std::wstring serverPath, size_t count)
{
    // Numbers the objects of this process. With stem X, process 120, the second object's first
    // class gets X.120.2.0.
    static std::atomic<int> made{0};
    for (wchar_t& c : serverPath)
        if (c == L'/')
            c = L'\\';
    // The quotes keep a path with spaces in one piece.
    std::wstring command = L"\"" + serverPath + L"\" /clsid";
    const int serial = ++made;
    for (size_t i = 0; i < count; ++i) {
        GUID clsid{};
        EXPECT_EQ(CoCreateGuid(&clsid), S_OK);
        wchar_t text[64] = {};
        StringFromGUID2(clsid, text, 64);
        m_clsids.emplace_back(text);
        m_progIds.push_back(progIdStem + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                            std::to_wstring(serial) + L"." + std::to_wstring(i));
        command += L" " + m_clsids.back();
    }
    for (size_t i = 0; i < count; ++i) {
        tamo::com::RegistryKey key;
        EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + m_progIds[i] + L"\\CLSID"),
                  ERROR_SUCCESS);
        key.SetString(nullptr, m_clsids[i]);
        tamo::com::RegistryKey server;
        EXPECT_EQ(server.Create(HKEY_LOCAL_MACHINE,
                                L"Software\\Classes\\CLSID\\" + m_clsids[i] + L"\\LocalServer32"),
                  ERROR_SUCCESS);
        // Each class gets the same full command, so whichever is asked for first starts a server
        // that is told of all of them.
        server.SetString(nullptr, command);
    }
}

OwnStandInClasses::~OwnStandInClasses()
{
    for (size_t i = 0; i < m_progIds.size(); ++i) {
        tamo::com::RegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + m_progIds[i]);
        tamo::com::RegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\" + m_clsids[i]);
    }
}

std::vector<DWORD> OwnStandInClasses::Running(const std::wstring& serverPath)
{
    const std::wstring name = FileNameOf(serverPath);
    std::vector<DWORD> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        entry.szExeFile[MAX_PATH - 1] = L'\0';
        // Only file names are compared, without case, so a copy running from another folder counts
        // too.
        if (_wcsicmp(FileNameOf(entry.szExeFile).c_str(), name.c_str()) == 0)
            ids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return ids;
}

bool OwnStandInClasses::WaitUntilOnlyThoseRun(const std::wstring& serverPath,
                                              const std::vector<DWORD>& before)
{
    for (int i = 0; i < kEndPolls; ++i) {
        bool newOne = false;
        for (DWORD id : Running(serverPath))
            newOne = newOne || std::find(before.begin(), before.end(), id) == before.end();
        if (!newOne)
            return true;
        Sleep(kEndPollMs);
    }
    return false;
}

}  // namespace tamo::convserver::test

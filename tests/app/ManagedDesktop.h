#pragma once
// A managed desktop on the test display for one test, as a user of a Linux
// desktop meets the program: a window manager (Debian's openbox) runs on the
// display, and Wine hands the program's windows to it (Wine's default, which
// the test environment turns off for every other program).
#include <windows.h>

#include <cstdio>
#include <string>

#include "ProgramTestFixture.h"
#include "XScreen.h"

namespace tamo::test {

class ManagedDesktop {
public:
    // How long the window manager may live when a test ends without
    // stopping it, and how long it may take to start and to end.
    static constexpr int kLifeS = 300;
    static constexpr DWORD kReadyMs = 20000;
    static constexpr DWORD kEndMs = 10000;

    explicit ManagedDesktop(const std::wstring& folder)
        : m_ready(folder + L"wm-ready"), m_stop(folder + L"wm-stop"), m_ended(folder + L"wm-ended")
    {
        for (const std::wstring& file : {m_ready, m_stop, m_ended})
            DeleteFileW(file.c_str());
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kProgramX11Key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            static constexpr wchar_t kYes[] = L"Y";
            m_managed = RegSetValueExW(key, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(kYes),
                                       sizeof kYes) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        char script[2048];
        std::snprintf(script, sizeof script,
                      "openbox --sm-disable --startup \"touch '%s'\" >'%s.log' 2>&1 &\n"
                      "wm=$!\n"
                      "i=0\n"
                      "while [ ! -e '%s' ] && [ $i -lt %d ] && kill -0 $wm 2>/dev/null; do\n"
                      "  sleep 0.1; i=$((i + 1))\n"
                      "done\n"
                      "kill $wm 2>/dev/null; wait $wm\n"
                      "touch '%s'\n",
                      UnixPath(m_ready).c_str(), UnixPath(m_ready).c_str(), UnixPath(m_stop).c_str(),
                      kLifeS * 10, UnixPath(m_ended).c_str());
        m_started =
            m_managed && RunShellScript(folder + L"openbox.sh", script) && WaitForFile(m_ready, kReadyMs);
    }

    ~ManagedDesktop()
    {
        if (FILE* file = _wfopen(m_stop.c_str(), L"wb"))
            std::fclose(file);
        WaitForFile(m_ended, kEndMs);
        RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
    }
    ManagedDesktop(const ManagedDesktop&) = delete;
    ManagedDesktop& operator=(const ManagedDesktop&) = delete;

    // The window manager runs and Wine hands the program's windows to it.
    bool Started() const { return m_started; }

private:
    static constexpr const wchar_t* kProgramKey = L"Software\\Wine\\AppDefaults\\TamoPresenter.exe";
    static constexpr const wchar_t* kProgramX11Key =
        L"Software\\Wine\\AppDefaults\\TamoPresenter.exe\\X11 Driver";

    static bool WaitForFile(const std::wstring& path, DWORD timeoutMs)
    {
        const ULONGLONG deadline = GetTickCount64() + timeoutMs;
        while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (GetTickCount64() >= deadline)
                return false;
            Sleep(50);
        }
        return true;
    }

    std::wstring m_ready;
    std::wstring m_stop;
    std::wstring m_ended;
    bool m_managed = false;
    bool m_started = false;
};

}  // namespace tamo::test

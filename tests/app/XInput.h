#pragma once
// Mouse clicks and keys as a person gives them: xdotool sends them through
// the X server's XTEST extension, so they reach whatever window lies under
// the pointer or holds the X focus, as real ones do. Nothing is posted to a
// window: a window that would not take the user's input does not take
// these either.
#include <windows.h>

#include <string>
#include <utility>

#include "ProgramTestFixture.h"
#include "XScreen.h"

namespace tamo::test {

class XInput {
public:
    explicit XInput(std::wstring folder) : m_folder(std::move(folder)) {}

    // A left click at a screen point.
    bool Click(POINT at)
    {
        return Run("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    }
    // A left click in the middle of a window (a button, say).
    bool ClickMiddleOf(HWND window)
    {
        RECT rect{};
        return GetWindowRect(window, &rect) &&
               Click({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    }
    // Keys by their X names, pressed and released in turn ("Escape",
    // "Return", "alt+n").
    bool Key(const std::string& keys) { return Run("key --clearmodifiers " + keys); }
    // Text typed a character at a time.
    bool Type(const std::string& text)
    {
        std::string quoted;
        for (const char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return Run("type --delay 20 '" + quoted + "'");
    }

    // Runs one xdotool command (its arguments as the shell reads them) and
    // waits for it to end; false when it failed or did not end in time.
    bool Run(const std::string& arguments)
    {
        const std::wstring done = m_folder + L"xdotool-" + std::to_wstring(++m_runs) + L".status";
        DeleteFileW(done.c_str());
        const std::string status = UnixPath(done);
        if (!RunShellScript(m_folder + L"xdotool.sh",
                            "xdotool " + arguments + " >/dev/null 2>&1; echo $? > '" + status +
                                ".part' && mv '" + status + ".part' '" + status + "'\n"))
            return false;
        constexpr DWORD kTimeoutMs = 20000;
        const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
        while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (GetTickCount64() >= deadline)
                return false;
            Sleep(20);
        }
        return ReadFileBytes(done).rfind("0", 0) == 0;
    }

private:
    std::wstring m_folder;
    int m_runs = 0;
};

}  // namespace tamo::test

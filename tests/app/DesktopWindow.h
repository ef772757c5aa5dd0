#pragma once
// A known window on the desktop beneath the program, for the screen tests
// of Window mode: an xterm of one colour at a known place.
#include <windows.h>

#include <cstdio>
#include <string>

#include "XScreen.h"

namespace tamo::test {

// The xterm: its place (60 x 20 cells of 6 x 13 pixels, from its top-left
// corner) and its colour, text and cursor alike, which nothing else on the
// test display has. The points checked lie well inside it.
inline constexpr POINT kDesktopWindowCorner = {120, 120};
inline constexpr COLORREF kDesktopColour = RGB(0x20, 0x50, 0xA0);
inline constexpr RECT kInside = {150, 150, 440, 350};
// How long the xterm may live when a test ends without stopping it.
inline constexpr int kDesktopWindowLifeS = 240;
// An xterm on the test display, started through Wine's support for Unix
// programs; it ends when the stop file appears, or after its life time.
class DesktopWindow {
public:
    explicit DesktopWindow(const std::wstring& folder) : m_stopFile(folder + L"stop-xterm")
    {
        DeleteFileW(m_stopFile.c_str());
        const std::string colour = Hex(kDesktopColour);
        char script[1024];
        std::snprintf(script, sizeof script,
                      "exec xterm -geometry 60x20+%ld+%ld -bg '%s' -fg '%s' -cr '%s' -b 0 "
                      "-e /bin/sh -c 'for i in $(seq %d); do [ -e \"%s\" ] && exit 0; sleep 1; done'\n",
                      kDesktopWindowCorner.x, kDesktopWindowCorner.y, colour.c_str(), colour.c_str(),
                      colour.c_str(), kDesktopWindowLifeS, UnixPath(m_stopFile).c_str());
        m_started = RunShellScript(folder + L"xterm.sh", script);
    }
    ~DesktopWindow() { Stop(); }
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void Stop()
    {
        FILE* file = _wfopen(m_stopFile.c_str(), L"wb");
        if (file)
            std::fclose(file);
    }

    bool Started() const { return m_started; }

private:
    std::wstring m_stopFile;
    bool m_started = false;
};

// A clock on the test display beside the xterm, which repaints itself every
// second: a window of another program that keeps drawing.
inline constexpr RECT kClockRect = {640, 120, 840, 320};
class DesktopClock {
public:
    explicit DesktopClock(const std::wstring& folder) : m_stopFile(folder + L"stop-xclock")
    {
        DeleteFileW(m_stopFile.c_str());
        char script[1024];
        std::snprintf(script, sizeof script,
                      "xclock -update 1 -geometry %ldx%ld+%ld+%ld &\n"
                      "clock=$!\n"
                      "for i in $(seq %d); do [ -e '%s' ] && break; kill -0 $clock 2>/dev/null || exit 0; "
                      "sleep 1; done\n"
                      "kill $clock\n",
                      kClockRect.right - kClockRect.left, kClockRect.bottom - kClockRect.top, kClockRect.left,
                      kClockRect.top, kDesktopWindowLifeS, UnixPath(m_stopFile).c_str());
        m_started = RunShellScript(folder + L"xclock.sh", script);
    }
    ~DesktopClock()
    {
        if (FILE* file = _wfopen(m_stopFile.c_str(), L"wb"))
            std::fclose(file);
    }
    DesktopClock(const DesktopClock&) = delete;
    DesktopClock& operator=(const DesktopClock&) = delete;

    bool Started() const { return m_started; }

private:
    std::wstring m_stopFile;
    bool m_started = false;
};

}  // namespace tamo::test

#pragma once
// Pictures of the X display taken one after another by a Unix loop, each
// with the Unix time its taking ended, for the screen tests that time how
// soon the screen shows something after a click: the time is read from the
// screen, as a person would see it, not from what the program says.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "ProgramTestFixture.h"
#include "XScreen.h"

namespace tamo::test {

// The Unix clock in nanoseconds as a file written by `date +%s%N` holds it.
inline long long ReadUnixNs(const std::wstring& path)
{
    return std::atoll(ReadFileBytes(path).c_str());
}

class ScreenWatch {
public:
    // How long the loop may live when a test ends without stopping it, and
    // how many pictures it takes at most.
    static constexpr int kLifeS = 120;
    static constexpr int kMostPictures = 600;

    explicit ScreenWatch(std::wstring folder) : m_folder(std::move(folder)), m_screen(m_folder)
    {
        m_stop = m_folder + L"watch-stop";
        m_ended = m_folder + L"watch-ended";
        DeleteFileW(m_stop.c_str());
        DeleteFileW(m_ended.c_str());
        const std::string dir = UnixPath(m_folder);
        // ImageMagick reads the screen as the compositing manager shows it
        // (xwd reads a layered window's own pixels); a picture's time is
        // taken once it is read, and its file is there before the picture.
        const std::string script =
            "i=0; start=$(date +%s)\n"
            "while [ ! -e '" +
            dir + "watch-stop' ] && [ $i -lt " + std::to_string(kMostPictures) +
            " ] && [ $(($(date +%s) - start)) -lt " + std::to_string(kLifeS) +
            " ]; do\n"
            "  import -window root -depth 8 ppm:'" +
            dir +
            "watch.part' 2>/dev/null || break\n"
            "  i=$((i + 1))\n"
            "  date +%s%N >\"" +
            dir +
            "watch-$i.time\"\n"
            "  mv '" +
            dir + "watch.part' \"" + dir +
            "watch-$i.ppm\"\n"
            "done\n"
            "touch '" +
            dir + "watch-ended'\n";
        m_started = RunShellScript(m_folder + L"watch.sh", script);
    }

    ~ScreenWatch()
    {
        if (FILE* file = _wfopen(m_stop.c_str(), L"wb"))
            std::fclose(file);
        constexpr DWORD kEndMs = 10000;
        const ULONGLONG deadline = GetTickCount64() + kEndMs;
        while (GetFileAttributesW(m_ended.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < deadline)
            Sleep(50);
    }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    bool Started() const { return m_started; }

    // The milliseconds from `sinceNs` (Unix time) to the end of the first
    // picture taken after it in which `shows(screen)` holds; -1 when none did
    // within `lookMs` of waiting. The last picture read stays in `Screen()`.
    template <typename Shows>
    long long MsUntil(long long sinceNs, Shows shows, DWORD lookMs)
    {
        const ULONGLONG deadline = GetTickCount64() + lookMs;
        while (GetTickCount64() < deadline) {
            const std::wstring picture = m_folder + L"watch-" + std::to_wstring(m_next) + L".ppm";
            if (GetFileAttributesW(picture.c_str()) == INVALID_FILE_ATTRIBUTES) {
                if (GetFileAttributesW(m_ended.c_str()) != INVALID_FILE_ATTRIBUTES)
                    return -1;
                Sleep(20);
                continue;
            }
            const std::wstring time = m_folder + L"watch-" + std::to_wstring(m_next) + L".time";
            const long long takenNs = ReadUnixNs(time);
            const bool read = m_screen.Load(picture);
            DeleteFileW(picture.c_str());
            DeleteFileW(time.c_str());
            ++m_next;
            if (read && takenNs > sinceNs && shows(m_screen))
                return (takenNs - sinceNs) / 1000000;
        }
        return -1;
    }

    const XScreen& Screen() const { return m_screen; }

private:
    std::wstring m_folder;
    std::wstring m_stop;
    std::wstring m_ended;
    XScreen m_screen;
    int m_next = 1;
    bool m_started = false;
};

}  // namespace tamo::test

#pragma once
// The X display's picture of the screen, read as a person sees it, for the
// program-level screen tests: Wine's screen device context shows Wine's
// windows only, not the X windows beside them nor what a compositing manager
// makes of layered windows.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "ProgramTestFixture.h"

namespace tamo::test {

inline bool Near(COLORREF a, COLORREF b, int tolerance = 24)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

inline std::string Hex(COLORREF colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(colour), GetGValue(colour),
                  GetBValue(colour));
    return text;
}

// The Unix path of a folder that Wine shows as drive Z:.
inline std::string UnixPath(const std::wstring& windowsPath)
{
    std::string path = Narrow(windowsPath);
    if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':')
        path.erase(0, 2);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

// Runs a shell script through Wine's support for Unix programs. Wine gives
// no process handle for them: the script says it is done by the files it
// leaves.
inline bool RunShellScript(const std::wstring& scriptPath, const std::string& script)
{
    if (!WriteFileBytes(scriptPath, script))
        return false;
    const std::string unixScript = UnixPath(scriptPath);
    std::wstring line = L"Z:\\bin\\sh \"" + std::wstring(unixScript.begin(), unixScript.end()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process) != FALSE;
    if (process.hProcess)
        CloseHandle(process.hProcess);
    if (process.hThread)
        CloseHandle(process.hThread);
    return started;
}

// The X display's own picture of the screen. Wine's screen device context
// shows Wine's windows only, not the xterm beneath them, so the test reads
// what the X server shows, as a person would see it.
class XScreen {
public:
    explicit XScreen(std::wstring folder) : m_folder(std::move(folder)) {}

    // Takes a picture; false when none came in time.
    bool Grab(DWORD timeoutMs = 20000)
    {
        const std::wstring done = m_folder + L"screen-" + std::to_wstring(++m_grabs) + L".ppm";
        const std::string target = UnixPath(done);
        DeleteFileW(done.c_str());
        if (!RunShellScript(m_folder + L"grab.sh", "import -window root -depth 8 ppm:'" + target +
                                                       ".part' && mv '" + target + ".part' '" + target +
                                                       "'\n"))
            return false;
        const ULONGLONG deadline = GetTickCount64() + timeoutMs;
        while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (GetTickCount64() >= deadline)
                return false;
            Sleep(50);
        }
        const bool read = Parse(ReadFileBytes(done));
        DeleteFileW(done.c_str());
        return read;
    }

    // Reads a picture another process saved as a binary PPM; false when it
    // is not one.
    bool Load(const std::wstring& path) { return Parse(ReadFileBytes(path)); }

    // The colour at a screen point of the last picture (black outside it).
    COLORREF Pixel(LONG x, LONG y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return 0;
        const size_t at =
            (static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 3;
        return RGB(static_cast<BYTE>(m_rgb[at]), static_cast<BYTE>(m_rgb[at + 1]),
                   static_cast<BYTE>(m_rgb[at + 2]));
    }

    // Saves the screen as a PNG for a person to look at.
    void SavePng(const std::wstring& path)
    {
        const std::string target = UnixPath(path);
        // A script of its own per picture: the shell of the last one may
        // still be reading its script when the next is written.
        const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
        RunShellScript(m_folder + L"shot-" + name + L".sh", "import -window root png:'" + target + "'\n");
    }

private:
    // A binary PPM of 8-bit samples: "P6 width height 255" and the rows.
    bool Parse(const std::string& bytes)
    {
        int width = 0;
        int height = 0;
        int maximum = 0;
        int headerBytes = 0;
        if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &headerBytes) != 3 ||
            width <= 0 || height <= 0 || maximum != 255)
            return false;
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
        const size_t start = static_cast<size_t>(headerBytes) + 1;
        if (bytes.size() < start + pixels)
            return false;
        m_rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(start + pixels));
        m_width = width;
        m_height = height;
        return true;
    }

    std::wstring m_folder;
    int m_grabs = 0;
    std::string m_rgb;
    int m_width = 0;
    int m_height = 0;
};

// Within the time, every pixel (or, for ink, some pixel) of the small square
// around a screen point shows a colour near `colour`: a stroke's edge is
// smoothed and may lie a pixel or two off the line drawn.
inline bool ScreenShowsNear(XScreen& screen, POINT point, COLORREF colour, bool everyPixel, DWORD timeoutMs)
{
    constexpr LONG kRadius = 3;
    constexpr int kSide = 2 * kRadius + 1;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    do {
        if (screen.Grab()) {
            int matching = 0;
            for (LONG y = point.y - kRadius; y <= point.y + kRadius; ++y) {
                for (LONG x = point.x - kRadius; x <= point.x + kRadius; ++x)
                    matching += Near(screen.Pixel(x, y), colour) ? 1 : 0;
            }
            if (everyPixel ? matching == kSide * kSide : matching > 0)
                return true;
        }
        Sleep(50);
    } while (GetTickCount64() < deadline);
    return false;
}

// A stroke with the real mouse, in screen coordinates: it reaches
// whatever window the user would hit there.
inline void RealMouseStroke(POINT from, POINT to)
{
    const auto move = [](POINT p, DWORD flags) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        input.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
        SendInput(1, &input, sizeof input);
        Sleep(10);
    };
    move(from, 0);
    move(from, MOUSEEVENTF_LEFTDOWN);
    constexpr int kSteps = 20;
    for (int i = 1; i <= kSteps; ++i)
        move({from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps}, 0);
    move(to, MOUSEEVENTF_LEFTUP);
}

}  // namespace tamo::test

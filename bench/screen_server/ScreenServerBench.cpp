// One side of the screen-server benchmark (run-bench.sh runs it twice):
// shows a lesson-like page over the whole screen, connects our own client to
// a screen server through a counting relay, and once the script says "go"
// writes on the page five times a second for the given time. It reports the
// bytes the server sent and the pixels the client received; the script
// measures the server's CPU time around it.
//
//     screen_server_bench DIR SECONDS deskfeed MODULE
//     screen_server_bench DIR SECONDS x11vnc PORT PASSWORD
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/settings/ScreenServerPassword.h"
#include "remote/display/MemoryFrameDisplay.h"
#include "remote/net/EWSocketStub.h"
#include "remote/net/RfbAddress.h"
#include "remote/rfb/CAvException.h"
#include "remote/rfb/CRfbConnection.h"
#include "remote/rfb/CRfbSession.h"
#include "remote/server/ScreenServerLauncher.h"

namespace {

using namespace morvu;

EWSocketStub s_winsock;

constexpr UINT_PTR kStrokeTimer = 1;
constexpr UINT kStrokeIntervalMs = 200;  // five changes a second
constexpr auto kSettleTime = std::chrono::seconds(2);
constexpr auto kReadyTimeout = std::chrono::seconds(60);

// --- The lesson page ------------------------------------------------------

int s_step = 0;

void DrawPage(HDC dc, const RECT& area)
{
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HPEN rule = CreatePen(PS_SOLID, 1, RGB(200, 220, 255));
    HGDIOBJ old = SelectObject(dc, rule);
    for (int y = 80; y < area.bottom; y += 40) {
        MoveToEx(dc, 40, y, nullptr);
        LineTo(dc, area.right - 40, y);
    }
    SelectObject(dc, old);
    DeleteObject(rule);
    SetBkMode(dc, TRANSPARENT);
    const char title[] = "Lesson 7: the water cycle";
    TextOutA(dc, 60, 30, title, static_cast<int>(sizeof title - 1));
}

// One step of writing: a short stroke of handwriting on the current line,
// and a new line of text every few steps, the way a teacher writes.
void WriteStep(HWND window)
{
    RECT area;
    GetClientRect(window, &area);
    HDC dc = GetDC(window);
    const int lines = (area.bottom - 120) / 40;
    const int line = (s_step / 24) % lines;
    const int column = s_step % 24;
    const int baseY = 115 + line * 40;
    const int x = 60 + column * ((area.right - 160) / 24);
    if (column == 0 && line == 0 && s_step > 0)
        DrawPage(dc, area);
    HPEN pen = CreatePen(PS_SOLID, 3, (s_step / 24) % 2 ? RGB(200, 30, 30) : RGB(20, 40, 160));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x, baseY, nullptr);
    for (int i = 1; i <= 8; ++i)
        LineTo(dc, x + i * 5, baseY - ((i * 7 + s_step * 3) % 22));
    SelectObject(dc, old);
    DeleteObject(pen);
    if (column % 8 == 7) {
        const std::string note = "step " + std::to_string(s_step) + ": evaporation, condensation";
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, area.right - 420, baseY - 20, note.c_str(), static_cast<int>(note.size()));
    }
    ReleaseDC(window, dc);
    ++s_step;
}

LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT area;
            GetClientRect(window, &area);
            DrawPage(dc, area);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_TIMER:
            WriteStep(window);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND ShowPage()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PageProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TamoScreenServerBenchPage";
    RegisterClassW(&wc);
    return CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"lesson",
                           WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, wc.hInstance, nullptr);
}

void PumpFor(std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// --- The counting relay between client and server --------------------------

class Relay {
public:
    explicit Relay(int serverPort) : m_serverPort(serverPort)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 1);
        int length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread(&Relay::Run, this);
    }
    ~Relay()
    {
        m_stop = true;
        m_thread.join();
        closesocket(m_listener);
    }
    int Port() const { return m_port; }
    unsigned long long ServerBytes() const { return m_serverBytes; }

private:
    void Run()
    {
        SOCKET client = INVALID_SOCKET;
        while (!m_stop && client == INVALID_SOCKET) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(m_listener, &readable);
            timeval timeout = {0, 100000};
            if (select(0, &readable, nullptr, nullptr, &timeout) > 0)
                client = accept(m_listener, nullptr, nullptr);
        }
        SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(m_serverPort));
        if (client == INVALID_SOCKET ||
            connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
            closesocket(client);
            closesocket(server);
            return;
        }
        char buffer[65536];
        while (!m_stop) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(client, &readable);
            FD_SET(server, &readable);
            timeval timeout = {0, 100000};
            if (select(0, &readable, nullptr, nullptr, &timeout) <= 0)
                continue;
            if (FD_ISSET(server, &readable)) {
                const int n = recv(server, buffer, sizeof buffer, 0);
                if (n <= 0 || send(client, buffer, n, 0) != n)
                    break;
                m_serverBytes += static_cast<unsigned long long>(n);
            }
            if (FD_ISSET(client, &readable)) {
                const int n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0 || send(server, buffer, n, 0) != n)
                    break;
            }
        }
        closesocket(client);
        closesocket(server);
    }

    int m_serverPort;
    SOCKET m_listener;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned long long> m_serverBytes{0};
    std::thread m_thread;
};

// Counts the pixels of every rectangle the client receives.
class CountingDisplay : public MemoryFrameDisplay {
public:
    void BeginRect(const Rect& rect, int encoding) override
    {
        MemoryFrameDisplay::BeginRect(rect, encoding);
        m_pixels += static_cast<unsigned long long>(rect.Area());
    }
    unsigned long long Pixels() const { return m_pixels; }

private:
    std::atomic<unsigned long long> m_pixels{0};
};

bool WaitForFile(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        PumpFor(std::chrono::milliseconds(50));
    }
    return false;
}

bool WaitForPort(int port)
{
    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(port));
        const bool open = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        closesocket(probe);
        if (open)
            return true;
        PumpFor(std::chrono::milliseconds(100));
    }
    return false;
}

int Fail(const std::string& why)
{
    std::fprintf(stderr, "screen_server_bench: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return Fail(
            "usage: screen_server_bench DIR SECONDS deskfeed MODULE | DIR SECONDS x11vnc PORT PASSWORD");
    const std::string dir = argv[1];
    const int seconds = std::atoi(argv[2]);
    const std::string server = argv[3];
    int port = kRfbDefaultPort;
    std::string password;
    std::string module;

    HWND page = ShowPage();
    PumpFor(std::chrono::milliseconds(500));

    if (server == "deskfeed") {
        // The module runs from a folder of its own with a sealed password.
        const std::string folder = dir + "\\deskfeed\\";
        CreateDirectoryA(folder.c_str(), nullptr);
        module = folder + kScreenServerFile;
        if (!CopyFileA(argv[4], module.c_str(), FALSE))
            return Fail("cannot copy " + std::string(argv[4]));
        password = LoadOrCreateScreenServerPassword(folder);
        if (!StartScreenServer(module))
            return Fail("the module did not start");
    } else if (server == "x11vnc" && argc >= 6) {
        port = std::atoi(argv[4]);
        password = argv[5];
    } else {
        return Fail("unknown server " + server);
    }
    if (!WaitForPort(port))
        return Fail("nothing listens on port " + std::to_string(port));

    int result = 0;
    {
        Relay relay(port);
        CountingDisplay display;
        CRfbConnParams params;
        RefPtr<CRfbConnection> connection(new CRfbConnection);
        CRfbSession session;
        try {
            connection->Connect("127.0.0.1:" + std::to_string(relay.Port()), password, params);
            session.SetDisplay(&display);
            session.Start(connection.Get(), params);
        } catch (const CAvException& e) {
            return Fail("connecting failed: " + e.GetText());
        }
        PumpFor(kSettleTime);  // the first full frame
        const unsigned long long bytesBefore = relay.ServerBytes();
        const unsigned long long pixelsBefore = display.Pixels();

        std::ofstream(dir + "\\ready-" + server) << "ready\n";
        if (!WaitForFile(dir + "\\go-" + server))
            return Fail("no go from the script");
        SetTimer(page, kStrokeTimer, kStrokeIntervalMs, nullptr);
        PumpFor(std::chrono::seconds(seconds));
        KillTimer(page, kStrokeTimer);
        PumpFor(std::chrono::milliseconds(500));  // the last change arrives

        std::ofstream(dir + "\\result-" + server) << "bytes " << relay.ServerBytes() - bytesBefore
                                                  << "\npixels " << display.Pixels() - pixelsBefore << "\n";
        std::ofstream(dir + "\\done-" + server) << "done\n";
        session.Stop();
    }
    if (!module.empty())
        StopScreenServer(module, kScreenServerStopWaitMs);
    DestroyWindow(page);
    return result;
}

// One side of the screen-server benchmark (run-bench.sh runs it for each
// side in every round): shows a lesson-like page over the whole screen,
// connects our own client to a screen server through a counting relay, and
// once the script says "go" writes on the page five times a second for the
// given time. It reports the bytes the server sent and the pixels the client
// received; the script measures the CPU time of the server, the wineserver
// and the X server around it. With "page" it only shows and writes the page,
// so that the script can tell what the page alone costs them.
//
//     screen_server_bench DIR SECONDS deskfeed MODULE
//     screen_server_bench DIR SECONDS before MODULE   (an earlier build of it)
//     screen_server_bench DIR SECONDS x11vnc PORT PASSWORD
//     screen_server_bench DIR SECONDS page
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "recorder/screen/ScreenServerPassword.h"
#include "recorder/screen/UserDataFolder.h"
#include "bench/common/ScreenServerSlot.h"
#include "bench/common/LessonPage.h"
#include "bench/common/ScriptSignals.h"
#include "remote/display/MemoryFrameDisplay.h"
#include "remote/net/EWSocketStub.h"
#include "remote/rfb/CAvException.h"
#include "remote/rfb/CRfbConnection.h"
#include "remote/rfb/CRfbSession.h"
#include "remote/server/ScreenServerLauncher.h"

namespace {

using namespace morvu;
using tamo::bench::WaitForFile;

EWSocketStub s_winsock;

constexpr auto kSettleTime = std::chrono::seconds(2);
constexpr auto kReadyTimeout = std::chrono::seconds(60);

void PumpFor(std::chrono::milliseconds time)
{
    tamo::bench::PumpMessagesFor(time);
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
    if (argc < 4)
        return Fail(
            "usage: screen_server_bench DIR SECONDS deskfeed|before MODULE | DIR SECONDS x11vnc PORT "
            "PASSWORD | DIR SECONDS page");
    // Backslashes only: the module's data folder must be an absolute Windows path.
    std::string dir = argv[1];
    std::replace(dir.begin(), dir.end(), '/', '\\');
    const int seconds = std::atoi(argv[2]);
    const std::string server = argv[3];
    int port = 0;
    std::string password;
    std::string module;

    HWND page = tamo::bench::ShowLessonPage();
    PumpFor(std::chrono::milliseconds(500));

    if (server == "page") {
        std::ofstream(dir + "\\ready-" + server) << "ready\n";
        if (!WaitForFile(dir + "\\go-" + server, kReadyTimeout))
            return Fail("no go from the script");
        SetTimer(page, tamo::bench::kLessonStepTimer, tamo::bench::kLessonStepIntervalMs, nullptr);
        PumpFor(std::chrono::seconds(seconds));
        KillTimer(page, tamo::bench::kLessonStepTimer);
        PumpFor(std::chrono::milliseconds(500));
        std::ofstream(dir + "\\result-" + server) << "bytes 0\npixels 0\n";
        std::ofstream(dir + "\\done-" + server) << "done\n";
        DestroyWindow(page);
        return 0;
    }
    if (argc < 5)
        return Fail("too few arguments for " + server);
    if (server == "deskfeed" || server == "before") {
        // The module runs from a folder of its own, also its %APPDATA%, with a sealed password.
        const std::string folder = dir + "\\" + server + "\\";
        CreateDirectoryA(folder.c_str(), nullptr);
        module = folder + kScreenServerFile;
        if (!CopyFileA(argv[4], module.c_str(), FALSE))
            return Fail("cannot copy " + std::string(argv[4]));
        SetEnvironmentVariableA("APPDATA", folder.c_str());
        password = LoadOrCreateScreenServerPassword(UserDataFolder());
        if (!tamo::bench::WaitForNoScreenServer(tamo::bench::kServerSlotWaitMs))
            return Fail("another screen server keeps running");
        if (!StartScreenServer(module))
            return Fail("the module did not start");
        port = tamo::bench::WaitForPublishedPort(tamo::bench::kPublishedPortWaitMs);
        if (port == 0)
            return Fail("the module published no port");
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
            // No periodic full refresh: both servers answer the same lesson's
            // changes, not full frames that fall in one side's time only.
            session.SetRefreshInterval(0);
        } catch (const CAvException& e) {
            return Fail("connecting failed: " + e.GetText());
        }
        // The first full frame, however long a loaded machine takes for it,
        // is not part of the measured time.
        const unsigned long long screenPixels =
            static_cast<unsigned long long>(GetSystemMetrics(SM_CXSCREEN)) * GetSystemMetrics(SM_CYSCREEN);
        const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
        while (display.Pixels() < screenPixels && std::chrono::steady_clock::now() < deadline)
            PumpFor(std::chrono::milliseconds(50));
        if (display.Pixels() < screenPixels)
            return Fail("the first full frame did not arrive");
        PumpFor(kSettleTime);
        const unsigned long long bytesBefore = relay.ServerBytes();
        const unsigned long long pixelsBefore = display.Pixels();

        std::ofstream(dir + "\\ready-" + server) << "ready\n";
        if (!WaitForFile(dir + "\\go-" + server, kReadyTimeout))
            return Fail("no go from the script");
        SetTimer(page, tamo::bench::kLessonStepTimer, tamo::bench::kLessonStepIntervalMs, nullptr);
        PumpFor(std::chrono::seconds(seconds));
        KillTimer(page, tamo::bench::kLessonStepTimer);
        PumpFor(std::chrono::milliseconds(500));  // the last change arrives

        std::ofstream(dir + "\\result-" + server) << "bytes " << relay.ServerBytes() - bytesBefore
                                                  << "\npixels " << display.Pixels() - pixelsBefore << "\n";
        std::ofstream(dir + "\\done-" + server) << "done\n";
        // The server runs on until the script has read its CPU time.
        if (!WaitForFile(dir + "\\measured-" + server, kReadyTimeout))
            result = Fail("the script did not measure");
        session.Stop();
    }
    if (!module.empty())
        StopScreenServer(module, kScreenServerStopWaitMs);
    DestroyWindow(page);
    return result;
}

// The screen-capture server module as the program uses it: started hidden
// by the launcher from a folder with the program's sealed password, it
// serves a window of known colours to our own client in both pixel formats
// the client asks for, follows changes, refuses a wrong password, listens on
// loopback only, and ends within the launcher's bound on "-kill".
//
// Run under TAMO_SNAPSHOT_DIR by run-vncsnapshot-test.sh, it also hands the
// screen to vncsnapshot, a Linux viewer, and waits for its verdict.

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "recorder/screen/ScreenServerPassword.h"
#include "recorder/screen/UserDataFolder.h"
#include "remote/display/MemoryFrameDisplay.h"
#include "remote/net/EWSocketStub.h"
#include "remote/rfb/CAvException.h"
#include "remote/rfb/CRfbConnection.h"
#include "remote/rfb/CRfbSession.h"
#include "remote/rfb/VncAuth.h"
#include "remote/server/OwnScreenServer.h"
#include "remote/server/ScreenServerLauncher.h"
#include "remote/server/ScreenServerNotice.h"
#include "tests/support/ServerSlot.h"
#include "tests/support/TestOutput.h"

namespace morvu::test {
namespace {

// Runs the real module as a separate process and judges it from outside, by its connections, the
// TCP table, its mutex and its notice. StagedServer prepares the folder and password, starts the
// module, learns its port and stops it again when destroyed. ColourWindow covers the screen with a
// pattern, and Viewer compares received frames with it pixel by pixel. Both sides take their
// colours from BarColour, so they agree as long as they use the same shift. The window is painted
// on the test's own thread, so waiting loops must keep pumping messages.
EWSocketStub s_winsock;

// The limit for one wait in WaitForBars, which returns as soon as a frame matches.
constexpr auto kSettleTimeout = std::chrono::seconds(20);
constexpr wchar_t kWindowClass[] = L"TamoDeskfeedTestColours";

// Four vertical bars of colours whose components are 0 or 255, so that
// every pixel format gives them exactly; `shift` rotates them.
constexpr COLORREF kBars[] = {RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),
                              RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 255, 255)};
// Fewer bars than colours, so a shift also brings in colours that were not on the screen before.
constexpr int kBarCount = 4;

// The integer division picks the bar and the remainder wraps the colour. At x = 300, width 1024
// and shift 1, 300 * 4 / 1024 is 1, plus 1 gives index 2, which is blue. The shift must not be
// negative, or the index could leave the array.
COLORREF BarColour(int x, int width, int shift)
{
    return kBars[(x * kBarCount / width + shift) % std::size(kBars)];
}

LRESULT CALLBACK ColoursProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        // Read afresh at each paint, so ColourWindow::Shift needs only to store a number and
        // invalidate. A new window holds 0 here, the unshifted pattern.
        const int shift = static_cast<int>(GetWindowLongPtrW(window, GWLP_USERDATA));
        for (int bar = 0; bar < kBarCount; ++bar) {
            // One bar's right edge is computed exactly like the next one's left edge, so no gap
            // opens between them. On a screen 1024 wide, bar 1 runs from 256 up to, but not
            // including, 512.
            RECT r = {client.right * bar / kBarCount, 0, client.right * (bar + 1) / kBarCount, client.bottom};
            HBRUSH brush = CreateSolidBrush(BarColour(r.left, client.right, shift));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A topmost window over the whole screen, so the whole served frame is known.
class ColourWindow {
public:
    // The class stays registered for the life of the process. A second window in the same run
    // fails to register it again but can still be created from it. The closing Pump lets the first
    // paint happen before the constructor returns.
    ColourWindow()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ColoursProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        RegisterClassW(&wc);
        m_width = GetSystemMetrics(SM_CXSCREEN);
        m_height = GetSystemMetrics(SM_CYSCREEN);
        m_window =
            CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kWindowClass, L"colours", WS_POPUP | WS_VISIBLE,
                            0, 0, m_width, m_height, nullptr, nullptr, wc.hInstance, nullptr);
        Pump();
    }
    ~ColourWindow() { DestroyWindow(m_window); }

    void Shift(int shift)
    {
        // Stored before the window is invalidated, so that the paint handled in Pump already sees
        // the new value.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, shift);
        InvalidateRect(m_window, nullptr, TRUE);
        Pump();
    }
    int Shifted() const { return static_cast<int>(GetWindowLongPtrW(m_window, GWLP_USERDATA)); }

    // Ten rounds of 20 ms, so a call takes at least about 200 ms. It is static and takes messages
    // for every window of the calling thread, so waiting code can call it without having the
    // window at hand.
    static void Pump()
    {
        MSG msg;
        for (int i = 0; i < 10; ++i) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            Sleep(20);
        }
    }

    HWND Handle() const { return m_window; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    HWND m_window = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// The length -1 makes the reported size include the terminator: "ab" gives 3, so the string gets 2
// characters and the second call's terminator falls on the string's own. A failed conversion gives
// size 0 and an empty result.
std::string Narrow(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// Opens the mutex without creating it, and closes the handle at once so that the probe does not
// keep the mutex alive.
bool MutexExists()
{
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kScreenServerMutex);
    if (!mutex)
        return false;
    CloseHandle(mutex);
    return true;
}

// The local addresses on which something listens on `port`.
std::vector<std::string> ListeningAddresses(int port)
{
    std::vector<std::string> found;
    ULONG size = 0;
    GetTcpTable(nullptr, &size, FALSE);
    // The spare 4096 bytes leave room for connections that appear between the size query and the
    // real call.
    std::vector<char> buffer(size + 4096);
    size = static_cast<ULONG>(buffer.size());
    auto* table = reinterpret_cast<MIB_TCPTABLE*>(buffer.data());
    // A failure is returned as an entry of its own, which equals neither the expected loopback
    // list nor an empty one, so the tests comparing against those fail visibly.
    if (GetTcpTable(table, &size, FALSE) != NO_ERROR)
        return {"GetTcpTable failed"};
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW& row = table->table[i];
        // The table keeps the port in network byte order in the low 16 bits. Port 5900 is 0x170C
        // and reads as 0x0C17 on a little-endian machine, which ntohs turns back.
        if (row.dwState != MIB_TCP_STATE_LISTEN || ntohs(static_cast<u_short>(row.dwLocalPort)) != port)
            continue;
        in_addr address;
        address.s_addr = row.dwLocalAddr;
        // inet_ntoa returns a shared buffer, so the text is copied into the vector before the next
        // call overwrites it.
        found.push_back(inet_ntoa(address));
    }
    return found;
}

// How a viewer reaches the server: as any viewer, at the port it published,
// or as our program, once the server has shown the challenge left for it.
enum class Reach { AsAnyViewer = 1, AsOurProgram };

class Viewer {
public:
    // Connecting happens in the constructor, so a refused password surfaces as a CAvException and
    // no Viewer comes into being. The port is used only for AsAnyViewer; ConnectToOwnScreenServer
    // is not given one.
    Viewer(int port, const std::string& password, bool eightBitColour, Reach reach = Reach::AsAnyViewer)
        : m_connection(new CRfbConnection)
    {
        m_params.eightBitColour = eightBitColour;
        if (reach == Reach::AsOurProgram)
            ConnectToOwnScreenServer(*m_connection, password, m_params);
        else
            m_connection->Connect("127.0.0.1:" + std::to_string(port), password, m_params);
        // Display and error handler are attached before Start, so that neither the first frame nor
        // an early failure is missed.
        m_session.SetDisplay(&m_display);
        m_session.SetErrorHandler([this](const CAvException& e) { m_failure = e.GetText(); });
        m_session.Start(m_connection.Get(), m_params);
    }
    // Must stop the session here: m_display and m_failure are declared after m_session, so they
    // are destroyed before it, while the session still refers to both.
    ~Viewer() { m_session.Stop(); }

    // Waits until the frame shows the colour bars rotated by `shift`.
    ::testing::AssertionResult WaitForBars(const ColourWindow& window, int shift, const std::string& name)
    {
        const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
        MemoryFrameDisplay::Frame frame;
        // Stays -1 until a frame of the window's size has been compared, so -1 in the message
        // means that no such frame came.
        long long mismatches = -1;
        // A session error ends the wait early, since no further frame could be expected to match.
        while (std::chrono::steady_clock::now() < deadline && m_failure.empty()) {
            ColourWindow::Pump();
            frame = m_display.Snapshot();
            if (frame.width == window.Width() && frame.height == window.Height() &&
                (mismatches = Mismatches(frame, shift)) == 0)
                break;
        }
        // Saved on success as well as on failure, so the last frame can be looked at either way.
        SaveFrame(frame, name);
        if (mismatches == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name << ": frame " << frame.width << "x" << frame.height
                                             << ", " << mismatches << " pixels differ" << m_failure;
    }

private:
    // Expects rows without padding: at width 1024 and 2 bytes per pixel, the pixel x = 3, y = 2
    // starts at (2 * 1024 + 3) * 2 = 4102.
    static long long Mismatches(const MemoryFrameDisplay::Frame& frame, int shift)
    {
        const int bytes = frame.format.bitsPerPixel / 8;
        long long count = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                // Cleared first because fewer than four bytes may be copied, and the rest must be
                // zero for the comparison.
                std::uint32_t got = 0;
                std::memcpy(&got,
                            frame.pixels.data() + (static_cast<std::size_t>(y) * frame.width + x) * bytes,
                            static_cast<std::size_t>(bytes));
                const COLORREF c = BarColour(x, frame.width, shift);
                // Multiplying by 257 stretches 8 bits to the 16-bit components pixelFromRGB is
                // given: 0 stays 0 and 255 becomes 65535.
                count += got != frame.format.pixelFromRGB(GetRValue(c) * 257, GetGValue(c) * 257,
                                                          GetBValue(c) * 257);
            }
        }
        return count;
    }

    static void SaveFrame(const MemoryFrameDisplay::Frame& frame, const std::string& name)
    {
        std::ofstream out(std::string(TAMO_TEST_OUTPUT) + "/" + name + ".ppm", std::ios::binary);
        out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
        const int bytes = frame.format.bitsPerPixel / 8;
        // The bound keeps the copy inside the buffer even if its size is not a whole number of
        // pixels.
        for (std::size_t i = 0; i + bytes <= frame.pixels.size(); i += bytes) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, frame.pixels.data() + i, static_cast<std::size_t>(bytes));
            Colour c;
            frame.format.rgbFromPixel(pixel, nullptr, &c);
            // Binary PPM with maximum 255 takes one byte per component, so the 16-bit values are
            // cut to their high byte: 65535 becomes 255.
            out.put(static_cast<char>(c.red >> 8))
                .put(static_cast<char>(c.green >> 8))
                .put(static_cast<char>(c.blue >> 8));
        }
    }

    CRfbConnParams m_params;
    RefPtr<CRfbConnection> m_connection;
    CRfbSession m_session;
    MemoryFrameDisplay m_display;
    // Filled by the session's error handler and still empty while the session is well; WaitForBars
    // polls it.
    std::string m_failure;
};

// A folder holding the module and, as the %APPDATA% the module inherits, the
// program's sealed password for it.
class StagedServer {
public:
    // The order matters. The folder must exist and APPDATA must name it before UserDataFolder is
    // asked, and the old key file goes before a password is loaded, so that each run creates a new
    // one. CreateDirectoryW makes one level at a time, hence "stage" first.
    explicit StagedServer(const std::wstring& name)
    {
        const std::wstring folder = tamo::test::OutputPath(L"stage\\" + name + L"\\");
        CreateDirectoryW(tamo::test::OutputPath(L"stage").c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        SetEnvironmentVariableW(L"APPDATA", folder.c_str());
        DeleteFileA((UserDataFolder() + kScreenServerKeyFile).c_str());
        m_module = Narrow(folder) + kScreenServerFile;
        CopyFileA(TAMO_DESKFEED_MODULE, m_module.c_str(), FALSE);
        password = LoadOrCreateScreenServerPassword(UserDataFolder());
    }
    // Also runs when an assertion ends the test early, so the module does not stay behind to
    // occupy the slot of the next test.
    ~StagedServer() { StopScreenServer(m_module, kScreenServerStopWaitMs); }

    ::testing::AssertionResult Start()
    {
        // The mutex marks a running instance, so a server started by another test must end before
        // this one can start.
        if (!tamo::test::WaitForServerSlot(kScreenServerMutex, tamo::test::kServerSlotWaitMs))
            return ::testing::AssertionFailure() << "another screen server keeps running";
        if (!StartScreenServer(m_module))
            return ::testing::AssertionFailure() << "the module did not start";
        // A port of 0 means that none was published within the wait, which is why port also starts
        // out as 0.
        port = tamo::test::WaitForScreenServerPort(10000);
        if (port == 0)
            return ::testing::AssertionFailure() << "no port published";
        if (!MutexExists() || ListeningAddresses(port).empty())
            return ::testing::AssertionFailure() << "no instance mutex or nothing listening";
        return ::testing::AssertionSuccess();
    }
    const std::string& Module() const { return m_module; }

    std::string password;
    int port = 0;

private:
    std::string m_module;
};

TEST(Deskfeed, ServesTheScreenToOurClientAndEndsOnKill)
{
    ColourWindow window;
    StagedServer server(L"deskfeed");
    ASSERT_EQ(server.password.size(), kScreenServerPasswordChars);
    ASSERT_TRUE(server.Start());

    // Comparing the whole list also catches a second listener on another address, not just a
    // missing loopback one.
    EXPECT_EQ(ListeningAddresses(server.port), std::vector<std::string>{"127.0.0.1"}) << "loopback only";

    for (const bool eightBit : {false, true}) {
        const std::string name = eightBit ? "deskfeed-8bit" : "deskfeed-16bit";
        SCOPED_TRACE(name);
        // Made anew for each pixel format and gone before the next one, so each format goes
        // through its own handshake and first frame.
        Viewer viewer(server.port, server.password, eightBit);
        EXPECT_TRUE(viewer.WaitForBars(window, 0, name));
        // The screen changes under a running session: the change arrives.
        window.Shift(1);
        EXPECT_TRUE(viewer.WaitForBars(window, 1, name + "-changed"));
        // Back to the unshifted pattern, which the next round and the later viewers expect.
        window.Shift(0);
    }

    try {
        // Throws inside the constructor when refused; the following line is reached only if the
        // password was accepted.
        Viewer intruder(server.port, "wrong", false);
        ADD_FAILURE() << "a wrong password was let in";
    } catch (const CAvException& e) {
        EXPECT_EQ(e.GetCode(), kAvFailedToAuth);
        EXPECT_EQ(e.GetText(), "Wrong Password");
    }
    // The refused viewer did not disturb the server.
    Viewer after(server.port, server.password, false);
    EXPECT_TRUE(after.WaitForBars(window, 0, "deskfeed-after-refusal"));
    // Our program's way in: the challenge it left is the one it is sent.
    Viewer program(server.port, server.password, false, Reach::AsOurProgram);
    EXPECT_TRUE(program.WaitForBars(window, 0, "deskfeed-our-program"));

    const auto before = std::chrono::steady_clock::now();
    // The last two viewers are still connected here, so the server has to end in time with
    // sessions open.
    EXPECT_TRUE(StopScreenServer(server.Module(), kScreenServerStopWaitMs));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_FALSE(MutexExists());
    EXPECT_TRUE(ListeningAddresses(server.port).empty());
    EXPECT_FALSE(ScreenServerNotice::Find().Valid()) << "the notice goes with the server";
}

TEST(Deskfeed, WithoutAPasswordEveryViewerIsRefused)
{
    StagedServer server(L"deskfeed-no-key");
    const std::string module = server.Module();
    // Cuts the path after its last backslash: "C:\s\m.exe" has it at 4, so the first 5 characters,
    // "C:\s\", remain. The key goes after the constructor created it and before the server starts.
    DeleteFileA((module.substr(0, module.find_last_of('\\') + 1) + kScreenServerKeyFile).c_str());
    ASSERT_TRUE(server.Start());
    // The empty password is tried too, because a server that took a missing password for an empty
    // one would let it in.
    for (const char* password : {"", "anything"}) {
        try {
            Viewer viewer(server.port, password, false);
            ADD_FAILURE() << "let in with \"" << password << "\"";
        } catch (const CAvException& e) {
            EXPECT_EQ(e.GetCode(), kAvFailedToAuth);
        }
    }
}

// Someone who makes the session's notice before the server would learn the
// challenges our program leaves there: the server then does not serve at all.
TEST(Deskfeed, ANoticeMadeFirstBySomeoneElseStopsTheServer)
{
    StagedServer server(L"deskfeed-notice-taken");
    // Waits for other servers to end first, so that the notice published next does not collide
    // with one of theirs.
    ASSERT_TRUE(tamo::test::WaitForServerSlot(kScreenServerMutex, tamo::test::kServerSlotWaitMs));
    constexpr int kStrangersPort = 1;
    // Kept in a local variable to the end of the test, so the notice is held for as long as the
    // server runs.
    ScreenServerNotice taken = ScreenServerNotice::Publish(kStrangersPort);
    ASSERT_TRUE(taken.Valid());

    std::string commandLine = "\"" + server.Module() + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Started directly instead of through StartScreenServer, because the test needs the process
    // handle to wait on and to read the exit code.
    ASSERT_TRUE(CreateProcessA(server.Module().c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process));
    CloseHandle(process.hThread);
    const DWORD waited = WaitForSingleObject(process.hProcess, 30000);
    DWORD exitCode = 0;
    // A process still running reports 259, which is not 0, so the exit code counts only together
    // with the check that the wait succeeded.
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the server went on beside someone else's notice";
    EXPECT_NE(exitCode, 0u);
    // The notice still carries the first publisher's port, so the server did not replace it.
    EXPECT_EQ(ScreenServerNotice::Find().Port(), kStrangersPort);
}

// --- vncsnapshot, driven by run-vncsnapshot-test.sh ----------------------

std::string SnapshotDir()
{
    const char* dir = std::getenv("TAMO_SNAPSHOT_DIR");
    // getenv returns null for an unset variable, which must not reach std::string; empty then
    // means "skip".
    return dir ? dir : "";
}

// The password file of VNC viewers: the password, zero-padded to eight
// bytes, encrypted under the viewers' fixed key.
void WriteViewerPasswordFile(const std::string& path, const std::string& password)
{
    const char fixedKey[8] = {23, 82, 107, 6, 35, 78, 88, 7};
    std::uint8_t block[kVncChallengeBytes] = {};
    // A password of five characters leaves three zero bytes after it, and one of twelve is cut to
    // its first eight.
    std::memcpy(block, password.data(), std::min<std::size_t>(password.size(), 8));
    VncAuthResponse(std::string_view(fixedKey, sizeof fixedKey), block);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(block), 8);
}

TEST(DeskfeedSnapshot, ALinuxViewerSeesTheWindow)
{
    const std::string dir = SnapshotDir();
    if (dir.empty())
        GTEST_SKIP() << "run through run-vncsnapshot-test.sh";
    ColourWindow window;
    StagedServer server(L"deskfeed-snapshot");
    ASSERT_TRUE(server.Start());
    WriteViewerPasswordFile(dir + "\\passwd", server.password);
    // Written under another name and renamed: the script starts reading as
    // soon as "ready" exists.
    {
        // The inner block closes the file before the rename, so its text is complete once it
        // appears under the final name. A line could read "1024 768 5900".
        std::ofstream ready(dir + "\\ready.part");
        ready << window.Width() << " " << window.Height() << " " << server.port << "\n";
    }
    // On Windows, rename fails if the target exists, so a "ready" from an earlier run must be
    // gone.
    ASSERT_EQ(std::rename((dir + "\\ready.part").c_str(), (dir + "\\ready").c_str()), 0);

    // The script takes the picture and checks the bars.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string verdict;
    while (std::chrono::steady_clock::now() < deadline) {
        // Keeps the window painting while the viewer takes its picture, and paces the loop.
        ColourWindow::Pump();
        std::ifstream done(dir + "\\done");
        // A file that exists but has no text yet fails getline and is tried again. If time runs
        // out, the verdict stays empty and the check below fails.
        if (done && std::getline(done, verdict))
            break;
    }
    EXPECT_EQ(verdict, "ok");
}

}  // namespace
}  // namespace morvu::test

// One side of the recording benchmark (run-bench.sh runs it twice): shows a
// lesson-like page over the whole screen and once the script says "go"
// writes on it five times a second for the given time.
//
//     recorder_bench DIR SECONDS ours MODULE PROFILE OUTPUT
//         records the screen (through our screen-capture server MODULE, as
//         the program does) with the test tone into OUTPUT with PROFILE
//     recorder_bench DIR SECONDS page
//         only shows and writes the page; the script records it
//
// It writes "ready-NAME" when set up and "done-NAME" when finished, and
// waits for "go-NAME"; the script measures the CPU time around that.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "recorder/screen/ScreenServerPassword.h"
#include "recorder/screen/UserDataFolder.h"
#include "bench/common/FreePort.h"
#include "bench/common/LessonPage.h"
#include "recorder/kernel/CEncKernel.h"
#include "recorder/profile/CEncProfile.h"
#include "recorder/source/CEncSourceGroupList.h"
#include "remote/net/EWSocketStub.h"
#include "remote/net/RfbAddress.h"
#include "remote/rfb/CAvException.h"
#include "remote/server/ScreenServerLauncher.h"

namespace {

using namespace morvu;
using tamo::bench::PumpMessagesFor;

constexpr auto kReadyTimeout = std::chrono::seconds(60);
constexpr auto kSettleTime = std::chrono::seconds(2);
constexpr wchar_t kToneDevice[] = L"Tamo Test Tone";

int Fail(const std::string& why)
{
    std::fprintf(stderr, "recorder_bench: %s\n", why.c_str());
    return 1;
}

std::wstring Widen(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

bool WaitForFile(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        PumpMessagesFor(std::chrono::milliseconds(50));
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
        PumpMessagesFor(std::chrono::milliseconds(100));
    }
    return false;
}

CEncSourceGroupList ToneOnly()
{
    CEncSource sound;
    sound.type = L"audio";
    sound.scheme = L"device";
    sound.input_source = kToneDevice;
    CEncSourceGroup group;
    group.name = L"bench";
    group.source.push_back(sound);
    CEncSourceGroupList list;
    list.source_group.push_back(group);
    return list;
}

// The kernel configured in the recording controller's order, previewing.
std::unique_ptr<CEncKernel> PrepareKernel(const std::string& password, const std::wstring& profilePath,
                                          const std::wstring& output)
{
    auto kernel = std::make_unique<CEncKernel>();
    kernel->SetScreenSuspended(false);
    kernel->SetSourceGroupList(ToneOnly());
    kernel->CheckSources();
    kernel->SetServer("127.0.0.1", password.c_str());
    kernel->SetColorMode(0);
    CEncProfile profile;
    profile.Load(profilePath);
    kernel->SetProfile(profile);
    if (!kernel->SetOutputFile(output))
        throw std::runtime_error("cannot open the output file");
    kernel->SetDisplay(nullptr);
    kernel->EnablePreview(false);
    kernel->PrepareEncode();
    kernel->BuildWriterAndGraph();
    kernel->StartPreview();
    return kernel;
}

// Writes on the page for `seconds` once the script says go.
bool WriteLesson(HWND page, const std::string& dir, const std::string& name, int seconds)
{
    std::ofstream(dir + "\\ready-" + name) << "ready\n";
    if (!WaitForFile(dir + "\\go-" + name))
        return false;
    SetTimer(page, tamo::bench::kLessonStepTimer, tamo::bench::kLessonStepIntervalMs, nullptr);
    PumpMessagesFor(std::chrono::seconds(seconds));
    KillTimer(page, tamo::bench::kLessonStepTimer);
    return true;
}

int RecordOurs(HWND page, const std::string& dir, int seconds, char** argv)
{
    // The module runs from a folder of its own, also its %APPDATA%, with a sealed password.
    const std::string folder = dir + "\\deskfeed\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string module = folder + kScreenServerFile;
    if (!CopyFileA(argv[4], module.c_str(), FALSE))
        return Fail("cannot copy " + std::string(argv[4]));
    SetEnvironmentVariableA("APPDATA", folder.c_str());
    const std::string password = LoadOrCreateScreenServerPassword(UserDataFolder());
    if (!tamo::bench::WaitForFreePort(kRfbDefaultPort, tamo::bench::kFreePortWaitMs))
        return Fail("another screen server keeps the port");
    if (!StartScreenServer(module))
        return Fail("the screen server did not start");
    struct StopServer {
        const std::string& module;
        ~StopServer() { StopScreenServer(module, kScreenServerStopWaitMs); }
    } stopServer{module};
    if (!WaitForPort(kRfbDefaultPort))
        return Fail("the screen server does not listen");

    std::unique_ptr<CEncKernel> kernel;
    try {
        kernel = PrepareKernel(password, Widen(argv[5]), Widen(argv[6]));
        PumpMessagesFor(kSettleTime);
        kernel->Start();
        if (!WriteLesson(page, dir, "ours", seconds))
            return Fail("no go from the script");
        kernel->Stop();
        kernel.reset();
    } catch (const CAvException& e) {
        return Fail("recording failed: " + e.GetText());
    } catch (const std::exception& e) {
        return Fail(std::string("recording failed: ") + e.what());
    }
    std::ofstream(dir + "\\done-ours") << "done\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Fail("usage: recorder_bench DIR SECONDS ours MODULE PROFILE OUTPUT | DIR SECONDS page");
    const EWSocketStub winsock;
    const std::string dir = argv[1];
    const int seconds = std::atoi(argv[2]);
    const std::string mode = argv[3];
    if (seconds <= 0)
        return Fail("SECONDS must be positive");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND page = tamo::bench::ShowLessonPage();
    PumpMessagesFor(std::chrono::milliseconds(500));
    int result = 0;
    if (mode == "ours" && argc >= 7) {
        result = RecordOurs(page, dir, seconds, argv);
    } else if (mode == "page") {
        if (!WriteLesson(page, dir, "page", seconds))
            result = Fail("no go from the script");
        else
            std::ofstream(dir + "\\done-page") << "done\n";
    } else {
        result = Fail("unknown mode " + mode);
    }
    DestroyWindow(page);
    CoUninitialize();
    return result;
}

// The update agent in this process against the loopback update server that
// run-update-tests.sh starts; this program's own version is 1.9.9.9, and its
// built-in update key is the tests' release key.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "uikit/resource/ResourceIds.h"
#include "app/update/CAutoUpdateAgent.h"
#include "app/update/UpdateText.h"
#include "platform/ui/AppModule.h"
#include "tests/support/TestOutput.h"
#include "tests/tools/TestDriver.h"

namespace {

namespace fs = std::filesystem;
namespace driver = tamo::driver;

constexpr DWORD kWindowMs = 10000;
// The longest a server may hold the start: the check is meant to give up
// within a few seconds, 15 at most.
constexpr ULONGLONG kLongestCheckMs = 15000;
// What a loaded machine may add to that.
constexpr ULONGLONG kSlackMs = 5000;
// A cancelled download ends this soon, however the server sends.
constexpr ULONGLONG kCancelEndsMs = 5000;
// A check that has not ended by then never will: the test fails at once.
constexpr DWORD kWatchdogMs = 60000;
// The text of a message box.
constexpr int kMessageBoxText = 0xFFFF;

std::string Server()
{
    const char* server = std::getenv("TAMO_UPDATE_SERVER");
    return server ? server : "";
}

std::string Address(const std::string& serverCase)
{
    return tamo::update::UpdateTextAddress(Server() + "/" + serverCase);
}

struct DialogSearch {
    bool withBar;
    HWND found;
};

BOOL CALLBACK FindDialogProc(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<DialogSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == GetCurrentProcessId() && IsWindowVisible(window) && driver::ClassName(window) == L"#32770" &&
        (GetDlgItem(window, IDC_PROGRESS_BAR) != nullptr) == search->withBar) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A dialog of this process: the download dialog (with its bar) or the
// question box (without).
HWND FindOwnDialog(bool withBar, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    do {
        DialogSearch search{withBar, nullptr};
        EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(50);
    } while (GetTickCount64() < deadline);
    return nullptr;
}

// Ends the test program with a failure when a call it guards does not return
// in time, so a check that waits for ever fails instead of holding the run.
class Watchdog {
public:
    Watchdog(std::string what, DWORD timeoutMs)
        : m_thread([this, what = std::move(what), timeoutMs] {
              std::unique_lock<std::mutex> hold(m_lock);
              if (!m_ended.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return m_done; })) {
                  std::fprintf(stderr, "FAILED: %s did not end within %lu ms\n", what.c_str(),
                               static_cast<unsigned long>(timeoutMs));
                  std::fflush(stderr);
                  TerminateProcess(GetCurrentProcess(), 3);
              }
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

// Plays the user on a thread of its own while Run holds the test's thread.
class User {
public:
    enum class Answer { Yes, No, YesThenCancel };

    explicit User(Answer answer) : m_thread([this, answer] { Play(answer); }) {}
    ~User()
    {
        m_done = true;
        m_thread.join();
    }

    bool Asked() const { return m_asked; }
    // The text of a box that came after the ones played, which was closed.
    std::wstring Unexpected() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_unexpected;
    }
    std::wstring Question() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_question;
    }
    int BarWhenCancelled() const { return m_barWhenCancelled; }
    // GetTickCount64 when Cancel was pressed; 0 before.
    ULONGLONG CancelledAt() const { return m_cancelledAt; }

private:
    void Play(Answer answer)
    {
        PlayScript(answer);
        // Any later box (such as a failed start) is noted and closed, so a
        // fault fails the test instead of holding it.
        while (!m_done) {
            if (HWND box = FindOwnDialog(false, 100)) {
                const std::wstring text = driver::ReadControl(box, kMessageBoxText).text + L"|";
                std::lock_guard<std::mutex> hold(m_lock);
                m_unexpected += text;
                driver::PostCommand(box, IDOK);
                Sleep(200);
            }
        }
    }

    void PlayScript(Answer answer)
    {
        HWND box = nullptr;
        while (!m_done && !(box = FindOwnDialog(false, 100))) {
        }
        if (!box)
            return;
        m_asked = true;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_question = driver::ReadControl(box, kMessageBoxText).text;
        }
        driver::PostCommand(box, answer == Answer::No ? IDNO : IDYES);
        const ULONGLONG closed = GetTickCount64() + kWindowMs;
        while (IsWindow(box) && IsWindowVisible(box) && GetTickCount64() < closed)
            Sleep(10);
        if (answer != Answer::YesThenCancel)
            return;
        HWND progress = FindOwnDialog(true, kWindowMs);
        if (!progress)
            return;
        // Some bytes have arrived before the user gives up.
        const ULONGLONG deadline = GetTickCount64() + kWindowMs;
        HWND bar = GetDlgItem(progress, IDC_PROGRESS_BAR);
        while (SendMessageW(bar, PBM_GETPOS, 0, 0) == 0 && GetTickCount64() < deadline)
            Sleep(20);
        Sleep(300);
        driver::SaveWindowPng(progress, tamo::test::OutputPath(L"update-download.png"));
        m_barWhenCancelled = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
        m_cancelledAt = GetTickCount64();
        driver::PressButton(progress, IDCANCEL);
    }

    std::atomic<bool> m_done{false};
    std::atomic<bool> m_asked{false};
    mutable std::mutex m_lock;
    std::wstring m_question;
    std::wstring m_unexpected;
    std::atomic<int> m_barWhenCancelled{-1};
    std::atomic<ULONGLONG> m_cancelledAt{0};
    std::thread m_thread;
};

class UpdateAgentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tamo::ui::Module().Init(GetModuleHandleW(nullptr));
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
    }

    void SetUp() override
    {
        ASSERT_FALSE(Server().empty()) << "TAMO_UPDATE_SERVER is not set: run through run-update-tests.sh";
        m_childrenBefore = Children();
        m_marker =
            fs::temp_directory_path() / ("tamo-update-marker-" + std::to_string(GetCurrentProcessId()));
        fs::remove(m_marker);
        SetEnvironmentVariableW(L"TAMO_UPDATE_MARKER", m_marker.wstring().c_str());
    }

    void TearDown() override { fs::remove(m_marker); }

    // The processes this process has started and that still run.
    static std::set<DWORD> Children()
    {
        std::set<DWORD> children;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return children;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            if (entry.th32ParentProcessID == GetCurrentProcessId())
                children.insert(entry.th32ProcessID);
        }
        CloseHandle(snapshot);
        return children;
    }

    // The agent starts an installer before Run returns: one started since
    // SetUp either still runs, a child of this process, or has ended after
    // writing its marker. Looked at in that order, neither needs a wait.
    void ExpectNoInstallerRan()
    {
        std::set<DWORD> started;
        for (DWORD child : Children())
            if (!m_childrenBefore.contains(child))
                started.insert(child);
        EXPECT_TRUE(started.empty()) << "a process was started";
        EXPECT_FALSE(fs::exists(m_marker)) << "no installer ran";
    }

    fs::path m_marker;
    std::set<DWORD> m_childrenBefore;
};

struct SilentCase {
    const char* serverCase;
    int result;
};

TEST_F(UpdateAgentTest, EndsWithoutAQuestionWhenNothingUsableIsOffered)
{
    const SilentCase cases[] = {
        {"missing", CAutoUpdateAgent::kUpdateTextFailed},  // 404
        {"empty", CAutoUpdateAgent::kUpdateTextFailed},
        {"onetoken", CAutoUpdateAgent::kTokenMissing},
        {"same", CAutoUpdateAgent::kNotNewer},
        {"older", CAutoUpdateAgent::kNotNewer},
        {"fiveparts", CAutoUpdateAgent::kNotNewer},
        {"letter", CAutoUpdateAgent::kNotNewer},
        // Nothing the release key signed: no question, nothing downloaded.
        {"nohash", CAutoUpdateAgent::kInstallerOpenFailed},
        {"unsigned", CAutoUpdateAgent::kInstallerOpenFailed},
        {"forgedtext", CAutoUpdateAgent::kInstallerOpenFailed},
        {"forgedhash", CAutoUpdateAgent::kInstallerOpenFailed},
        {"otherkey", CAutoUpdateAgent::kInstallerOpenFailed},
    };
    for (const SilentCase& c : cases) {
        User user(User::Answer::No);
        CAutoUpdateAgent agent;
        EXPECT_EQ(agent.Run(Address(c.serverCase)), c.result) << c.serverCase;
        EXPECT_FALSE(user.Asked()) << c.serverCase;
        EXPECT_EQ(user.Unexpected(), L"") << c.serverCase;
        EXPECT_TRUE(agent.InstallerPath().empty()) << c.serverCase;
    }
    CAutoUpdateAgent agent;
    EXPECT_EQ(agent.Run("http://127.0.0.1:1/downloads/update.txt"), CAutoUpdateAgent::kUpdateTextFailed)
        << "nobody listens there";
}

TEST_F(UpdateAgentTest, NoToTheQuestionDownloadsNothing)
{
    User user(User::Answer::No);
    CAutoUpdateAgent agent;
    EXPECT_EQ(agent.Run(Address("newer")), CAutoUpdateAgent::kDeclined);
    EXPECT_TRUE(user.Asked());
    EXPECT_EQ(user.Question(), L"Update version is available.  Would you like to upgrade?");
    EXPECT_TRUE(agent.InstallerPath().empty());
}

TEST_F(UpdateAgentTest, RefusesASignedUpdateOlderThanTheNewestSeen)
{
    const fs::path seen =
        fs::temp_directory_path() / ("tamo-update-seen-" + std::to_string(GetCurrentProcessId()) + ".ini");
    fs::remove(seen);
    const auto run = [&](const char* serverCase, int expected, bool asked) {
        User user(User::Answer::No);
        CAutoUpdateAgent agent(seen.string());
        EXPECT_EQ(agent.Run(Address(serverCase)), expected) << serverCase;
        EXPECT_EQ(user.Asked(), asked) << serverCase;
        EXPECT_EQ(user.Unexpected(), L"") << serverCase;
    };
    // A 3.0 the release key did not sign leaves no mark: 2.0 is still offered.
    run("forgedtext", CAutoUpdateAgent::kInstallerOpenFailed, false);
    run("newer", CAutoUpdateAgent::kDeclined, true);
    // The signed 3.0, once offered, makes 2.0 a replay, although the user
    // declined 3.0 and this program is older than both.
    run("newest", CAutoUpdateAgent::kDeclined, true);
    run("newer", CAutoUpdateAgent::kNotNewer, false);
    run("newest", CAutoUpdateAgent::kDeclined, true);
    fs::remove(seen);
}

TEST_F(UpdateAgentTest, CancelDuringADownloadEndsItAtOnceAndDeletesThePartialInstaller)
{
    struct Case {
        const char* serverCase;
        bool fileMade;  // false: cancelled before any byte of the installer came
    };
    // "slow" sends 4 KiB every 100 ms; "trickle" sends 64 KiB and then one
    // byte a second, so Cancel comes while a read waits for bytes;
    // "trickleinstallerhead" sends the installer's headers a byte a second.
    for (const Case& c : {Case{"slow", true}, Case{"trickle", true}, Case{"trickleinstallerhead", false}}) {
        Watchdog watchdog(std::string("the cancelled download from \"") + c.serverCase + "\"", kWatchdogMs);
        User user(User::Answer::YesThenCancel);
        CAutoUpdateAgent agent;
        EXPECT_EQ(agent.Run(Address(c.serverCase)), CAutoUpdateAgent::kCancelled) << c.serverCase;
        const ULONGLONG ended = GetTickCount64();
        ASSERT_NE(user.CancelledAt(), 0u) << c.serverCase;
        EXPECT_LT(ended - user.CancelledAt(), kCancelEndsMs) << c.serverCase;
        // 4 MiB announced: the bar had moved, but only a little.
        EXPECT_GE(user.BarWhenCancelled(), 0) << c.serverCase;
        EXPECT_LT(user.BarWhenCancelled(), 50) << c.serverCase;
        EXPECT_EQ(agent.InstallerPath().empty(), !c.fileMade) << c.serverCase;
        if (c.fileMade) {
            EXPECT_FALSE(fs::exists(agent.InstallerPath())) << c.serverCase;
        }
        EXPECT_FALSE(fs::exists(m_marker)) << c.serverCase;
    }
}

// A server that sends one byte a second for ever, in its headers or in the
// text: the check gives up as if nobody listened, and the start goes on.
TEST_F(UpdateAgentTest, GivesUpOnAServerThatTricklesItsAnswer)
{
    for (const char* serverCase : {"tricklehead", "tricklebody"}) {
        Watchdog watchdog(std::string("the check against \"") + serverCase + "\"", kWatchdogMs);
        User user(User::Answer::No);
        CAutoUpdateAgent agent;
        const ULONGLONG started = GetTickCount64();
        EXPECT_EQ(agent.Run(Address(serverCase)), CAutoUpdateAgent::kUpdateTextFailed) << serverCase;
        EXPECT_LT(GetTickCount64() - started, kLongestCheckMs + kSlackMs) << serverCase;
        EXPECT_FALSE(user.Asked()) << serverCase;
        EXPECT_EQ(user.Unexpected(), L"") << serverCase;
        EXPECT_TRUE(agent.InstallerPath().empty()) << serverCase;
    }
}

TEST_F(UpdateAgentTest, RefusesAnInstallerThatIsMissingCutShortOrDoesNotMatchItsSignedHash)
{
    {
        // A genuine text whose address serves another program.
        User user(User::Answer::Yes);
        CAutoUpdateAgent agent;
        EXPECT_EQ(agent.Run(Address("forgedinstaller")), CAutoUpdateAgent::kDownloadFailed);
        EXPECT_TRUE(user.Asked());
        ASSERT_FALSE(agent.InstallerPath().empty());
        EXPECT_FALSE(fs::exists(agent.InstallerPath())) << "the refused installer is deleted";
        EXPECT_EQ(user.Unexpected(), L"");
    }
    {
        User user(User::Answer::Yes);
        CAutoUpdateAgent agent;
        EXPECT_EQ(agent.Run(Address("short")), CAutoUpdateAgent::kDownloadFailed);
        ASSERT_FALSE(agent.InstallerPath().empty());
        EXPECT_FALSE(fs::exists(agent.InstallerPath())) << "a transfer cut short is deleted";
        EXPECT_EQ(user.Unexpected(), L"");
    }
    {
        User user(User::Answer::Yes);
        CAutoUpdateAgent agent;
        EXPECT_EQ(agent.Run(Address("noinstaller")), CAutoUpdateAgent::kInstallerOpenFailed);
        EXPECT_TRUE(agent.InstallerPath().empty()) << "an error page is never saved";
    }
    ExpectNoInstallerRan();
}

TEST_F(UpdateAgentTest, StartsTheVerifiedInstaller)
{
    User user(User::Answer::Yes);
    CAutoUpdateAgent agent;
    ASSERT_EQ(agent.Run(Address("newer")), CAutoUpdateAgent::kInstallerStarted);
    const fs::path installer = agent.InstallerPath();
    const ULONGLONG deadline = GetTickCount64() + kWindowMs;
    while (!fs::exists(m_marker) && GetTickCount64() < deadline)
        Sleep(50);
    EXPECT_TRUE(fs::exists(m_marker)) << "the installer ran";
    // The installer has ended once its marker exists; its file is ours to remove.
    std::error_code ignored;
    for (int i = 0; i < 50 && fs::exists(installer) && !fs::remove(installer, ignored); ++i)
        Sleep(100);
}

}  // namespace

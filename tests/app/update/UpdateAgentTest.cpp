// The update agent in this process against the loopback update server that
// run-update-tests.sh starts; this program's own version is 1.9.9.9.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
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
        driver::PressButton(progress, IDCANCEL);
    }

    std::atomic<bool> m_done{false};
    std::atomic<bool> m_asked{false};
    mutable std::mutex m_lock;
    std::wstring m_question;
    std::wstring m_unexpected;
    std::atomic<int> m_barWhenCancelled{-1};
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
        m_marker =
            fs::temp_directory_path() / ("tamo-update-marker-" + std::to_string(GetCurrentProcessId()));
        fs::remove(m_marker);
        SetEnvironmentVariableW(L"TAMO_UPDATE_MARKER", m_marker.wstring().c_str());
    }

    void TearDown() override { fs::remove(m_marker); }

    fs::path m_marker;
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
        // A plain address and no hash: nothing vouches for the installer.
        {"nohash", CAutoUpdateAgent::kInstallerOpenFailed},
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

TEST_F(UpdateAgentTest, CancelOnASlowServerDeletesThePartialInstaller)
{
    User user(User::Answer::YesThenCancel);
    CAutoUpdateAgent agent;
    EXPECT_EQ(agent.Run(Address("slow")), CAutoUpdateAgent::kCancelled);
    // 4 MiB announced: the bar had moved, but only a little.
    EXPECT_GE(user.BarWhenCancelled(), 0);
    EXPECT_LT(user.BarWhenCancelled(), 50);
    ASSERT_FALSE(agent.InstallerPath().empty());
    EXPECT_FALSE(fs::exists(agent.InstallerPath()));
    EXPECT_FALSE(fs::exists(m_marker));
}

TEST_F(UpdateAgentTest, RefusesAnInstallerThatIsMissingCutShortOrDoesNotMatchItsHash)
{
    {
        User user(User::Answer::Yes);
        CAutoUpdateAgent agent;
        EXPECT_EQ(agent.Run(Address("badhash")), CAutoUpdateAgent::kDownloadFailed);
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
    Sleep(500);
    EXPECT_FALSE(fs::exists(m_marker)) << "no installer ran";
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

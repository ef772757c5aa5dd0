// The whole print path between the spooler and the server: the hook, loaded
// by a port monitor stand-in in another process, reports a job to the
// server's listener, and the job waiting to print sees it.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "convserver/printjob/CPrintNotifyListener.h"
#include "convserver/printjob/SpoolFileCheck.h"
#include "vprinter/common/PrintJobMessage.h"

namespace tamo::vprinter {
namespace {

class RecordingJob : public convserver::IPrintJobListener {
public:
    void startDoc() override { Add(L"start"); }
    void procDoc(LONG byteCount) override { Add(L"proc " + std::to_wstring(byteCount)); }
    void endDoc(const std::wstring& path) override
    {
        m_path = path;
        Add(L"end");
    }
    void abortDoc() override { Add(L"abort"); }
    void setFinishCallback(std::function<void()>) override {}

    std::vector<std::wstring> WaitForEnd()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_arrived.wait_for(hold, std::chrono::seconds(20),
                           [&] { return !m_calls.empty() && m_calls.back() == L"end"; });
        return m_calls;
    }
    std::wstring Path() const { return m_path; }

private:
    void Add(const std::wstring& call)
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_calls.push_back(call);
        }
        m_arrived.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<std::wstring> m_calls;
    std::wstring m_path;
};

DWORD RunPlayer(unsigned long long jobBytes)
{
    std::wstring commandLine =
        L"\"" TAMO_PLAYER_EXE L"\" \"" TAMO_SPOOLTAP_DLL L"\" 5 " + std::to_wstring(jobBytes) + L" 4096";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return 1000;
    ::CloseHandle(process.hThread);
    DWORD exitCode = 1001;
    if (::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hProcess);
    return exitCode;
}

TEST(HookToListenerTest, AJobPrintedInAnotherProcessReachesTheWaitingJob)
{
    convserver::CPrintNotifyListener listener(kPrintJobMailslot, convserver::DefaultSpoolFolders());
    ASSERT_TRUE(listener.OwnsMailslot());
    RecordingJob job;
    ASSERT_EQ(listener.RegisterWaitingJob(&job), S_OK);

    ASSERT_EQ(RunPlayer(1572865), 0u);
    const std::vector<std::wstring> calls = job.WaitForEnd();
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"start", L"proc 528384", L"proc 528384", L"end"}));
    ASSERT_FALSE(job.Path().empty());
    EXPECT_EQ(std::filesystem::file_size(job.Path()), 1572865u);
    EXPECT_EQ(listener.Unregister(&job), S_OK);
    ::DeleteFileW(job.Path().c_str());
}

// Another server process (another user's) owns the machine's mailslot: a
// second server takes its session's and still hears the jobs it prints.
TEST(HookToListenerTest, ASecondServerProcessHearsItsJobsToo)
{
    convserver::CPrintNotifyListener first(kPrintJobMailslot, convserver::DefaultSpoolFolders());
    ASSERT_TRUE(first.OwnsMailslot());
    convserver::CPrintNotifyListener second(convserver::ServerMailslotNames(),
                                            convserver::DefaultSpoolFolders());
    ASSERT_TRUE(second.OwnsMailslot());
    RecordingJob job;
    ASSERT_EQ(second.RegisterWaitingJob(&job), S_OK);

    ASSERT_EQ(RunPlayer(4096), 0u);
    const std::vector<std::wstring> calls = job.WaitForEnd();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), L"start");
    EXPECT_EQ(calls.back(), L"end");
    EXPECT_EQ(second.Unregister(&job), S_OK);
    ::DeleteFileW(job.Path().c_str());
}

}  // namespace
}  // namespace tamo::vprinter

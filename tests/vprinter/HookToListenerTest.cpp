// The whole print path between the spooler and the server: the hook, loaded
// by a port monitor stand-in in another process (which plays the spooler),
// reports a job to the server's listener, and the job waiting to print sees
// it. Another process of the same user cannot put itself in between.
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

// The player plays the spooler; its spool files go to the user's temporary folder.
convserver::SpoolerSide PlayerSide()
{
    return convserver::SpoolerSide::Programs({L"" TAMO_PLAYER_EXE});
}

std::vector<std::wstring> PlayerSpoolFolders()
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    return {std::wstring(temp, length)};
}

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
    convserver::CPrintNotifyListener listener(kPrintJobPipe, PlayerSide(), PlayerSpoolFolders());
    ASSERT_TRUE(listener.OwnsPipe());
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

// Another server process (another user's) owns the machine's pipe: a
// second server takes its session's and still hears the jobs it prints.
TEST(HookToListenerTest, ASecondServerProcessHearsItsJobsToo)
{
    convserver::CPrintNotifyListener first(kPrintJobPipe, PlayerSide(), PlayerSpoolFolders());
    ASSERT_TRUE(first.OwnsPipe());
    convserver::CPrintNotifyListener second(convserver::ServerPipeNames(), PlayerSide(),
                                            PlayerSpoolFolders());
    ASSERT_TRUE(second.OwnsPipe());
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

// While a conversion waits, a process of the same user that is not the
// spooler sends a start with an id of its own and an end naming a spool-like
// file of its own in the spool folder: the waiting job is bound by the
// spooler's start only and gets the spooler's file, whole.
TEST(HookToListenerTest, AnotherProcessCannotInjectAJobOrAFile)
{
    convserver::CPrintNotifyListener listener(kPrintJobPipe, PlayerSide(), PlayerSpoolFolders());
    ASSERT_TRUE(listener.OwnsPipe());
    RecordingJob job;
    ASSERT_EQ(listener.RegisterWaitingJob(&job), S_OK);

    const std::u16string forgedId = u"0badc0de-0000-4000-8000-000000000000";
    const std::wstring forgedFile = PlayerSpoolFolders()[0] + L"TXP0badc0de.tmp";
    {
        HANDLE file = ::CreateFileW(forgedFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, "%!PS injected", 13, &written, nullptr);
        ::CloseHandle(file);
    }
    // The pupil's program: ids and paths just like the hook's, on the same channel.
    for (const std::u16string& text :
         {StartDocText(forgedId),
          EndDocText(forgedId, std::u16string(forgedFile.begin(), forgedFile.end()))}) {
        HANDLE pipe = ::CreateFileW(kPrintJobPipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        for (int i = 0; i < 100 && pipe == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PIPE_BUSY; ++i) {
            ::WaitNamedPipeW(kPrintJobPipe, 200);
            pipe = ::CreateFileW(kPrintJobPipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        }
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << "anyone local may connect";
        const std::vector<uint8_t> bytes = EncodePrintJobMessage(text);
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ::CloseHandle(pipe);
    }

    ASSERT_EQ(RunPlayer(600000), 0u);
    const std::vector<std::wstring> calls = job.WaitForEnd();
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"start", L"proc 528384", L"end"}));
    ASSERT_FALSE(job.Path().empty());
    EXPECT_EQ(std::filesystem::file_size(job.Path()), 600000u) << "the spooler's own job, whole";
    EXPECT_EQ(std::filesystem::path(job.Path()).filename().wstring().rfind(L"TXP0badc0de", 0),
              std::wstring::npos);
    EXPECT_EQ(listener.Unregister(&job), S_OK);
    ::DeleteFileW(job.Path().c_str());
    ::DeleteFileW(forgedFile.c_str());
}

}  // namespace
}  // namespace tamo::vprinter

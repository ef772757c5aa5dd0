// The print-job listener against messages written to its pipe, by the
// spooler side (this test's program plays it) or by another process.
#include "convserver/printjob/CPrintNotifyListener.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vprinter/common/PrintJobMessage.h"

namespace tamo::convserver {
namespace {

// Runs a real listener on a named pipe and checks which messages reach the registered jobs. The
// fixture makes spool files and a listener that counts this program as the spooler side; Send
// writes messages to the pipe, and a RecordingJob notes each callback as text for the test to
// compare. Callbacks arrive on another thread, so tests wait for a number of calls before
// comparing. The listener keeps plain pointers to jobs, so a job must be unregistered, or the
// listener destroyed, before the job goes out of scope.
const std::wstring kPipe = L"\\\\.\\pipe\\zephconv_listener_test_" + std::to_wstring(::GetCurrentProcessId());
const std::u16string kId = u"6b29fc40-ca47-1067-b31d-00dd010662da";

class RecordingJob : public IPrintJobListener {
public:
    void startDoc() override { Add(L"start"); }
    void procDoc(LONG byteCount) override { Add(L"proc " + std::to_wstring(byteCount)); }
    void endDoc(const std::wstring& path) override { Add(L"end " + path); }
    void abortDoc() override { Add(L"abort"); }
    void setFinishCallback(std::function<void()>) override {}

    // Waits until `count` calls arrived (bounded), and returns them all.
    std::vector<std::wstring> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // On a timeout this still returns whatever has arrived, so callers check the size before
        // indexing.
        m_arrived.wait_for(hold, std::chrono::seconds(5), [&] { return m_calls.size() >= count; });
        return m_calls;
    }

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
};

// One connection per message, as the hook sends them; the listener takes
// one at a time.
void Send(const std::u16string& text)
{
    HANDLE pipe = INVALID_HANDLE_VALUE;
    // A busy pipe is retried up to 100 times with waits of up to 200 ms, about 20 seconds in all;
    // any other error, such as a pipe that does not exist, ends the loop at once.
    for (int i = 0; i < 100 && pipe == INVALID_HANDLE_VALUE; ++i) {
        pipe = ::CreateFileW(kPipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PIPE_BUSY)
            ::WaitNamedPipeW(kPipe.c_str(), 200);
        else if (pipe == INVALID_HANDLE_VALUE)
            break;
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t> bytes = vprinter::EncodePrintJobMessage(text);
    DWORD written = 0;
    ::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(pipe);
}

std::wstring OwnProgram()
{
    wchar_t path[MAX_PATH + 1] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    return path;
}

std::u16string U16(const std::wstring& text)
{
    // wchar_t is 16 bits on Windows, so each unit carries over unchanged, surrogate pairs
    // included.
    return std::u16string(text.begin(), text.end());
}

class ListenerTest : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temp);
        m_spoolFolder = std::wstring(temp) + L"tamo spool " + std::to_wstring(::GetCurrentProcessId());
        // The name begins with the whole spool folder name, so a plain text prefix check would
        // wrongly take this folder for the spool folder.
        m_otherFolder = m_spoolFolder + L" other";
        ::CreateDirectoryW(m_spoolFolder.c_str(), nullptr);
        ::CreateDirectoryW(m_otherFolder.c_str(), nullptr);
        ::CreateDirectoryW((m_spoolFolder + L"\\TXPdir.tmp").c_str(), nullptr);
        // These files really exist, so a refused path is refused for its name or place and not
        // because nothing is there.
        for (const std::wstring& file :
             {m_spoolFolder + L"\\TXP1.tmp", m_spoolFolder + L"\\secret.txt", m_otherFolder + L"\\TXP2.tmp"})
            std::ofstream(std::filesystem::path(file)) << "%!PS";
        m_listener = std::make_unique<CPrintNotifyListener>(
            kPipe.c_str(), SpoolerSide::Programs({OwnProgram()}), std::vector<std::wstring>{m_spoolFolder});
        ASSERT_TRUE(m_listener->OwnsPipe());
    }
    void TearDown() override
    {
        // The listener goes first, so that it no longer runs when its folders are deleted.
        m_listener.reset();
        std::filesystem::remove_all(std::filesystem::path(m_spoolFolder));
        std::filesystem::remove_all(std::filesystem::path(m_otherFolder));
    }

    std::wstring m_spoolFolder;
    std::wstring m_otherFolder;
    std::unique_ptr<CPrintNotifyListener> m_listener;
};

TEST_F(ListenerTest, BindsTheWaitingJobAndRefusesForgedIdsAndPaths)
{
    RecordingJob job;
    // Before any job waits, a start binds nothing and its id stays unknown
    // (handed over directly: the reader thread might see it too late).
    for (const std::u16string& text : {u"startdoc:" + kId, u"procdoc:" + kId + u",1"}) {
        const std::vector<uint8_t> bytes = vprinter::EncodePrintJobMessage(text);
        m_listener->Dispatch(bytes.data(), bytes.size());
    }
    ASSERT_EQ(m_listener->RegisterWaitingJob(&job), S_OK);
    RecordingJob other;
    // One job is already waiting, so a second is turned down until that place is free.
    EXPECT_EQ(m_listener->RegisterWaitingJob(&other), E_FAIL);

    Send(u"StartDoc:" + kId);
    Send(u"startdoc:not-a-uuid");
    Send(u"startdoc:" + kId);
    Send(u"procdoc:" + kId + u",42");
    Send(u"procdoc:" + kId + u",lots");
    Send(u"procdoc:" + kId);
    // The four bad paths come before the good one: if any were accepted, it would take the place
    // of calls[3] and the TXP1.tmp check would fail. They are a wrong file name, a wrong folder, a
    // directory and a path that climbs out.
    Send(u"enddoc:" + kId + u"," + U16(m_spoolFolder + L"\\secret.txt"));
    Send(u"enddoc:" + kId + u"," + U16(m_otherFolder + L"\\TXP2.tmp"));
    Send(u"enddoc:" + kId + u"," + U16(m_spoolFolder + L"\\TXPdir.tmp"));
    // Gives "<spool folder>\..\<other folder's name>\TXP2.tmp", which starts with the spool
    // folder's text yet resolves to an existing file outside it.
    Send(u"enddoc:" + kId + u"," +
         U16(m_spoolFolder + L"\\..\\" + m_otherFolder.substr(m_otherFolder.rfind(L'\\') + 1) +
             L"\\TXP2.tmp"));
    Send(u"enddoc:" + kId + u"," + U16(m_spoolFolder + L"\\TXP1.tmp"));
    // Eleven messages were sent and four calls are expected; of the two procdoc messages without a
    // number, just one shows up, as "proc 0".
    const std::vector<std::wstring> calls = job.WaitFor(4);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], L"start");
    EXPECT_EQ(calls[1], L"proc 42");
    EXPECT_EQ(calls[2], L"proc 0");
    EXPECT_EQ(calls[3].substr(0, 4), L"end ");
    EXPECT_NE(calls[3].find(L"TXP1.tmp"), std::wstring::npos);

    EXPECT_EQ(m_listener->Unregister(&job), S_OK);
    EXPECT_EQ(m_listener->Unregister(&job), E_FAIL) << "a second unregister is harmless";
    Send(u"procdoc:" + kId + u",5");
    // The same job that was refused above is accepted now.
    EXPECT_EQ(m_listener->RegisterWaitingJob(&other), S_OK);
    EXPECT_EQ(m_listener->Unregister(&other), S_OK);
}

TEST_F(ListenerTest, ASecondListenerCannotOwnThePipe)
{
    CPrintNotifyListener second(kPipe.c_str(), SpoolerSide::Programs({OwnProgram()}), {m_spoolFolder});
    EXPECT_FALSE(second.OwnsPipe());
    RecordingJob job;
    // Without the pipe no message can arrive, but jobs can still be registered and unregistered.
    EXPECT_EQ(second.RegisterWaitingJob(&job), S_OK);
    EXPECT_EQ(second.Unregister(&job), S_OK);
}

TEST_F(ListenerTest, JobsStillFiledAreAbortedAtTheEnd)
{
    RecordingJob job;
    ASSERT_EQ(m_listener->RegisterWaitingJob(&job), S_OK);
    Send(u"startdoc:" + kId);
    // Waiting for the start makes sure the job is bound to its id before the listener is
    // destroyed.
    ASSERT_EQ(job.WaitFor(1).size(), 1u);
    // The job is still alive here, as the listener calls abortDoc on it while shutting down; the
    // reset in TearDown then finds an empty pointer and does nothing.
    m_listener.reset();
    const std::vector<std::wstring> calls = job.WaitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], L"abort");
}

}  // namespace
}  // namespace tamo::convserver

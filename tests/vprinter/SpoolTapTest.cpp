// Plays the port monitor: loads spooltap.dll, feeds it jobs, and reads the
// exact bytes it sends from a pipe of the server's name.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vprinter/common/PrintJobMessage.h"

namespace tamo::vprinter {
namespace {

using StartDocFn = int(WINAPI*)(DWORD);
using ProcDocFn = int(WINAPI*)(DWORD, const BYTE*, DWORD);
using EndDocFn = int(WINAPI*)(DWORD);

// Full paths of the files matching TXP*.tmp in the temp folder; empty when there are none. The
// tests use it both to clean up and to check what the hook left behind.
std::vector<std::wstring> SpoolFiles()
{
    std::vector<std::wstring> names;
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((std::wstring(temp) + L"TXP*.tmp").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already delivered the first entry, so it is recorded before the next one
    // is asked for.
    do {
        names.push_back(std::wstring(temp) + entry.cFileName);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

// The tests call the hook's exports directly with job handles of their own choosing. What the hook
// sends goes through the pipe to the reader thread, which appends it to m_messages under m_lock,
// and Received takes it from there. SetUp does not start the server, because one test needs it
// absent.
class SpoolTapTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Files left by an earlier run would otherwise be counted among those of this test.
        for (const std::wstring& stale : SpoolFiles())
            ::DeleteFileW(stale.c_str());
        m_library = ::LoadLibraryW(L"" TAMO_SPOOLTAP_DLL);
        ASSERT_NE(m_library, nullptr);
        // Going through void* avoids compiler warnings about casting between unrelated function
        // types.
        m_startDoc =
            reinterpret_cast<StartDocFn>(reinterpret_cast<void*>(::GetProcAddress(m_library, "startDoc")));
        m_procDoc =
            reinterpret_cast<ProcDocFn>(reinterpret_cast<void*>(::GetProcAddress(m_library, "procDoc")));
        m_endDoc = reinterpret_cast<EndDocFn>(reinterpret_cast<void*>(::GetProcAddress(m_library, "endDoc")));
        ASSERT_TRUE(m_startDoc && m_procDoc && m_endDoc);
    }
    void TearDown() override
    {
        // The reader thread waits on m_stop, so it has to be joined before the event is closed.
        StopServer();
        ::CloseHandle(m_stop);
        ::FreeLibrary(m_library);
    }

    // The server's pipe, read on a thread as the listener reads it: one
    // connection, one message.
    void StartServer()
    {
        // The first-instance flag makes creation fail if another process already owns the name.
        // With a single instance, clients are served one after another, which keeps messages in
        // the order sent. Overlapped mode lets the reader wait for a client and for m_stop
        // together.
        m_server = ::CreateNamedPipeW(
            kPrintJobPipe, PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, kMaxPrintJobMessageBytes, 0,
            nullptr);
        ASSERT_NE(m_server, INVALID_HANDLE_VALUE);
        ::ResetEvent(m_stop);
        // m_stop is a manual-reset event and stays signalled after StopServer. It has to be reset
        // before this thread starts, or the thread would leave at its first wait.
        m_reader = std::thread([this] {
            OVERLAPPED pending{};
            pending.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
            for (;;) {
                ::ResetEvent(pending.hEvent);
                // An overlapped connect normally reports ERROR_IO_PENDING and is waited for. If a
                // client got in first, the error is ERROR_PIPE_CONNECTED, and the code goes
                // straight on to the read.
                if (!::ConnectNamedPipe(m_server, &pending) && ::GetLastError() == ERROR_IO_PENDING) {
                    // If both events are signalled, the lower index wins, so a client that has
                    // already connected is still read before the thread stops.
                    const HANDLE events[] = {pending.hEvent, m_stop};
                    if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
                        // The cancelled connect still refers to pending on this thread's stack, so
                        // its completion is awaited before the loop is left.
                        DWORD unused = 0;
                        ::CancelIoEx(m_server, &pending);
                        ::GetOverlappedResult(m_server, &pending, &unused, TRUE);
                        break;
                    }
                }
                ::ResetEvent(pending.hEvent);
                std::vector<uint8_t> bytes(kPrintJobReadBufferBytes);
                DWORD read = 0;
                // A pending read counts as started, and GetOverlappedResult waits for it. A client
                // that closes without writing makes it fail, and nothing is recorded.
                if ((::ReadFile(m_server, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr,
                                &pending) ||
                     ::GetLastError() == ERROR_IO_PENDING) &&
                    ::GetOverlappedResult(m_server, &pending, &read, TRUE)) {
                    // Trimmed to the bytes received, because the tests compare exact sizes.
                    bytes.resize(read);
                    {
                        const std::lock_guard<std::mutex> hold(m_lock);
                        m_messages.push_back(bytes);
                    }
                    // Notified after the lock is released, so the woken thread can take it at
                    // once. The disconnect that follows frees the only instance for the next
                    // client.
                    m_arrived.notify_all();
                }
                ::DisconnectNamedPipe(m_server);
            }
            ::CloseHandle(pending.hEvent);
        });
    }
    void StopServer()
    {
        // An invalid handle means not running, so TearDown may call this after a test has stopped
        // the server itself.
        if (m_server == INVALID_HANDLE_VALUE)
            return;
        ::SetEvent(m_stop);
        // The thread uses m_server until it ends, so the join comes before the handle is closed.
        // After it, m_messages can be cleared without the lock.
        m_reader.join();
        ::CloseHandle(m_server);
        m_server = INVALID_HANDLE_VALUE;
        m_messages.clear();
    }
    // Retries only while the single instance is busy with the previous client; any other error,
    // such as a missing pipe, ends the loop at once. A successful WaitNamedPipeW does not reserve
    // the instance, hence the new attempt each time.
    static HANDLE Connect()
    {
        HANDLE pipe = INVALID_HANDLE_VALUE;
        for (int i = 0; i < 100 && pipe == INVALID_HANDLE_VALUE; ++i) {
            pipe = ::CreateFileW(kPrintJobPipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (pipe == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_PIPE_BUSY)
                break;
            if (pipe == INVALID_HANDLE_VALUE)
                ::WaitNamedPipeW(kPrintJobPipe, 200);
        }
        return pipe;
    }
    // Every message the hook sent so far, as raw bytes: a marker sent after
    // them arrives after them, so nothing sent before is missed.
    std::vector<std::vector<uint8_t>> Received()
    {
        const std::vector<uint8_t> marker{'s', 'y', 'n', 'c'};
        HANDLE pipe = Connect();
        if (pipe == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "the test's pipe is gone";
            return {};
        }
        DWORD written = 0;
        ::WriteFile(pipe, marker.data(), static_cast<DWORD>(marker.size()), &written, nullptr);
        ::CloseHandle(pipe);
        std::unique_lock<std::mutex> hold(m_lock);
        // The predicate is tested before the first wait, so a marker that arrived before this
        // point is not missed.
        m_arrived.wait_for(hold, std::chrono::seconds(20),
                           [&] { return !m_messages.empty() && m_messages.back() == marker; });
        std::vector<std::vector<uint8_t>> messages;
        // Taking the whole list leaves it empty, so the next call returns only what was sent since
        // this one.
        messages.swap(m_messages);
        if (messages.empty() || messages.back() != marker)
            ADD_FAILURE() << "the marker did not arrive";
        else
            messages.pop_back();
        return messages;
    }
    static std::u16string Text(const std::vector<uint8_t>& bytes)
    {
        return DecodePrintJobMessage(bytes.data(), bytes.size());
    }

    HMODULE m_library = nullptr;
    StartDocFn m_startDoc = nullptr;
    ProcDocFn m_procDoc = nullptr;
    EndDocFn m_endDoc = nullptr;
    HANDLE m_server = INVALID_HANDLE_VALUE;
    std::thread m_reader;
    HANDLE m_stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<std::vector<uint8_t>> m_messages;
};

TEST_F(SpoolTapTest, ReportsALargeJobInBlocksAndHandsOverTheCompleteFile)
{
    StartServer();
    EXPECT_EQ(m_startDoc(7), 0);
    auto messages = Received();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].size(), 91u) << "45 characters and one zero byte";
    EXPECT_EQ(messages[0].back(), 0);
    // Of the 45 characters, "startdoc:" takes 9, which leaves an id of 36. The later messages of
    // the job must repeat that id.
    const std::u16string start = Text(messages[0]);
    ASSERT_EQ(start.rfind(u"startdoc:", 0), 0u);
    const std::u16string id = start.substr(9);
    EXPECT_TRUE(IsJobIdShaped(id));

    // 384 full blocks of 4096 bytes and one byte.
    std::vector<BYTE> block(4096);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<BYTE>(i * 7);
    for (int i = 0; i < 384; ++i)
        m_procDoc(7, block.data(), 4096);
    m_procDoc(7, block.data(), 1);
    messages = Received();
    // 128 blocks make exactly 524288 bytes and send nothing yet; the 129th brings the count to
    // 528384 and sends a message. The next follows at block 258. The remaining 126 blocks and one
    // byte are 516097 bytes, too few for a third.
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& message : messages)
        EXPECT_EQ(Text(message), u"procdoc:" + id + u",528384");

    m_endDoc(7);
    messages = Received();
    ASSERT_EQ(messages.size(), 1u);
    const std::u16string end = Text(messages[0]);
    const std::u16string prefix = u"enddoc:" + id + u",";
    ASSERT_EQ(end.rfind(prefix, 0), 0u);
    // Copied unit by unit, which works because wchar_t has 16 bits on Windows.
    const std::wstring path(end.begin() + prefix.size(), end.end());
    // 384 * 4096 + 1 bytes: the single byte sent last must be in the file too.
    EXPECT_EQ(std::filesystem::file_size(path), 1572865u);
    EXPECT_EQ(SpoolFiles(), std::vector<std::wstring>{path});
    ::DeleteFileW(path.c_str());

    // The job is gone: more calls for its handle do nothing.
    m_procDoc(7, block.data(), 4096);
    m_endDoc(7);
    EXPECT_TRUE(Received().empty());
}

TEST_F(SpoolTapTest, ASmallJobSendsNoProgress)
{
    StartServer();
    m_startDoc(3);
    // 0x80000 is 524288, exactly the amount that does not yet cause a progress message.
    std::vector<BYTE> data(0x80000, 'x');
    m_procDoc(3, data.data(), static_cast<DWORD>(data.size()));
    m_endDoc(3);
    const auto messages = Received();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(Text(messages[0]).rfind(u"startdoc:", 0), 0u);
    EXPECT_EQ(Text(messages[1]).rfind(u"enddoc:", 0), 0u);
    // A delivered file belongs to the receiver, so the test removes it in the server's place.
    for (const std::wstring& file : SpoolFiles())
        ::DeleteFileW(file.c_str());
}

TEST_F(SpoolTapTest, WithoutAServerJobsAreDroppedAndLeaveNoFiles)
{
    std::vector<BYTE> data(4096, 'x');
    m_startDoc(9);
    m_procDoc(9, data.data(), 4096);
    m_endDoc(9);
    EXPECT_TRUE(SpoolFiles().empty());

    // The server goes away before the job ends: the undelivered end drops it.
    StartServer();
    m_startDoc(10);
    m_procDoc(10, data.data(), 4096);
    StopServer();
    m_endDoc(10);
    EXPECT_TRUE(SpoolFiles().empty());
    // StopServer has discarded the first messages of job 10, so anything received now would come
    // from the calls below.
    StartServer();
    m_procDoc(10, data.data(), 4096);
    m_endDoc(10);
    EXPECT_TRUE(Received().empty()) << "the job was dropped";
}

}  // namespace
}  // namespace tamo::vprinter

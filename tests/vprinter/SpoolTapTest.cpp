// Plays the port monitor: loads spooltap.dll, feeds it jobs, and reads the
// exact bytes it sends from a mailslot of the server's name.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vprinter/common/PrintJobMessage.h"

namespace tamo::vprinter {
namespace {

using StartDocFn = int(WINAPI*)(DWORD);
using ProcDocFn = int(WINAPI*)(DWORD, const BYTE*, DWORD);
using EndDocFn = int(WINAPI*)(DWORD);

std::vector<std::wstring> SpoolFiles()
{
    std::vector<std::wstring> names;
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((std::wstring(temp) + L"TXP*.tmp").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(std::wstring(temp) + entry.cFileName);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

class SpoolTapTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const std::wstring& stale : SpoolFiles())
            ::DeleteFileW(stale.c_str());
        m_library = ::LoadLibraryW(L"" TAMO_SPOOLTAP_DLL);
        ASSERT_NE(m_library, nullptr);
        m_startDoc =
            reinterpret_cast<StartDocFn>(reinterpret_cast<void*>(::GetProcAddress(m_library, "startDoc")));
        m_procDoc =
            reinterpret_cast<ProcDocFn>(reinterpret_cast<void*>(::GetProcAddress(m_library, "procDoc")));
        m_endDoc = reinterpret_cast<EndDocFn>(reinterpret_cast<void*>(::GetProcAddress(m_library, "endDoc")));
        ASSERT_TRUE(m_startDoc && m_procDoc && m_endDoc);
    }
    void TearDown() override
    {
        StopServer();
        ::FreeLibrary(m_library);
    }

    void StartServer()
    {
        m_server = ::CreateMailslotW(kPrintJobMailslot, kMaxPrintJobMessageBytes, 0, nullptr);
        ASSERT_NE(m_server, INVALID_HANDLE_VALUE);
    }
    void StopServer()
    {
        if (m_server != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_server);
        m_server = INVALID_HANDLE_VALUE;
    }
    // Every message waiting, as raw bytes.
    std::vector<std::vector<uint8_t>> Received()
    {
        std::vector<std::vector<uint8_t>> messages;
        DWORD next = 0;
        DWORD count = 0;
        while (::GetMailslotInfo(m_server, nullptr, &next, &count, nullptr) && next != MAILSLOT_NO_MESSAGE) {
            std::vector<uint8_t> bytes(next);
            DWORD read = 0;
            if (!::ReadFile(m_server, bytes.data(), next, &read, nullptr))
                break;
            bytes.resize(read);
            messages.push_back(bytes);
        }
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
};

TEST_F(SpoolTapTest, ReportsALargeJobInBlocksAndHandsOverTheCompleteFile)
{
    StartServer();
    EXPECT_EQ(m_startDoc(7), 0);
    auto messages = Received();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].size(), 91u) << "45 characters and one zero byte";
    EXPECT_EQ(messages[0].back(), 0);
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
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& message : messages)
        EXPECT_EQ(Text(message), u"procdoc:" + id + u",528384");

    m_endDoc(7);
    messages = Received();
    ASSERT_EQ(messages.size(), 1u);
    const std::u16string end = Text(messages[0]);
    const std::u16string prefix = u"enddoc:" + id + u",";
    ASSERT_EQ(end.rfind(prefix, 0), 0u);
    const std::wstring path(end.begin() + prefix.size(), end.end());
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
    std::vector<BYTE> data(0x80000, 'x');
    m_procDoc(3, data.data(), static_cast<DWORD>(data.size()));
    m_endDoc(3);
    const auto messages = Received();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(Text(messages[0]).rfind(u"startdoc:", 0), 0u);
    EXPECT_EQ(Text(messages[1]).rfind(u"enddoc:", 0), 0u);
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
    StartServer();
    m_procDoc(10, data.data(), 4096);
    m_endDoc(10);
    EXPECT_TRUE(Received().empty()) << "the job was dropped";
}

}  // namespace
}  // namespace tamo::vprinter

// The port monitor loaded directly, as the spooler loads it: its
// configuration interface, which anyone who may open it can send bytes to,
// and the port list it hands the spooler.
#include <windows.h>
#include <winspool.h>
#include <winsplp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tamo::vprinter {
namespace {

// Calls the monitor library through the function table that InitializePrintMonitor2 returns, with
// no spooler in between. SetUp loads and initialises it, Send runs one configuration command on a
// handle of its own, and Ports reads the port list back. Both tests use this one port name, so it
// is deleted before and after each test and neither depends on what an earlier run left behind.
constexpr wchar_t kTestPort[] = L"TamoMonitorTestPort";

class PortMonitor : public testing::Test {
protected:
    void SetUp() override
    {
        // The empty wide literal joins with the macro's text and makes the whole path wide, so the
        // macro must expand to a string literal.
        m_module = ::LoadLibraryW(L"" TAMO_CORVELMON_DLL);
        ASSERT_NE(m_module, nullptr);
        using InitFn = LPMONITOR2(WINAPI*)(PMONITORINIT, PHANDLE);
        auto init = reinterpret_cast<InitFn>(
            reinterpret_cast<void*>(::GetProcAddress(m_module, "InitializePrintMonitor2")));
        ASSERT_NE(init, nullptr);
        MONITORINIT monitorInit = {};
        // The other members stay zero, so the monitor gets no registry callbacks and has to start
        // without them.
        monitorInit.cbSize = sizeof(monitorInit);
        m_monitor = init(&monitorInit, &m_handle);
        ASSERT_NE(m_monitor, nullptr);
        // A table one pointer shorter than this header's MONITOR2 still passes; the functions
        // called here come before that last pointer.
        ASSERT_GE(m_monitor->cbSize, sizeof(MONITOR2) - sizeof(void*));
        // Clears a port left by an aborted run. The status is ignored, because normally there is
        // no such port to delete.
        Send(L"DeletePort", Terminated(kTestPort));
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the table may still be null.
        if (m_monitor)
            Send(L"DeletePort", Terminated(kTestPort));
        // Unloading comes last: the functions in the table are code of this library.
        if (m_module)
            ::FreeLibrary(m_module);
    }

    // The count includes the terminator that c_str() guarantees: 19 characters give (19 + 1) * 2 =
    // 40 bytes.
    static std::vector<BYTE> Terminated(const std::wstring& name)
    {
        const auto* bytes = reinterpret_cast<const BYTE*>(name.c_str());
        return std::vector<BYTE>(bytes, bytes + (name.size() + 1) * sizeof(wchar_t));
    }

    // Returns the command's status, or ~0u when the handle cannot be opened, a value that matches
    // none of the expected codes. Empty input goes out as a null pointer with length 0.
    DWORD Send(const wchar_t* command, std::vector<BYTE> input, ACCESS_MASK access = SERVER_ACCESS_ADMINISTER)
    {
        HANDLE xcv = nullptr;
        if (!m_monitor->pfnXcvOpenPort(m_handle, L"", access, &xcv))
            return ~0u;
        DWORD needed = 0;
        const DWORD status = m_monitor->pfnXcvDataPort(xcv, command, input.empty() ? nullptr : input.data(),
                                                       static_cast<DWORD>(input.size()), nullptr, 0, &needed);
        m_monitor->pfnXcvClosePort(xcv);
        return status;
    }

    // Asks twice: the first call has no buffer and must fail with the size needed, the second
    // fills a buffer of that size.
    std::vector<std::wstring> Ports(DWORD level)
    {
        DWORD needed = 0;
        DWORD count = 0;
        EXPECT_FALSE(m_monitor->pfnEnumPorts(m_handle, nullptr, level, nullptr, 0, &needed, &count));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        // Rounds up to whole DWORDs and is never empty: 50 bytes needed give 50 / 4 + 1 = 13
        // elements, 52 bytes.
        std::vector<DWORD> buffer(needed / sizeof(DWORD) + 1);
        std::vector<std::wstring> names;
        if (!m_monitor->pfnEnumPorts(m_handle, nullptr, level, reinterpret_cast<BYTE*>(buffer.data()),
                                     static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &needed, &count))
            return names;
        // The names point into the buffer, so they are copied into strings before it goes out of
        // scope.
        for (DWORD i = 0; i < count; ++i) {
            if (level == 1) {
                names.emplace_back(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName);
            } else {
                const PORT_INFO_2W& info = reinterpret_cast<PORT_INFO_2W*>(buffer.data())[i];
                EXPECT_STREQ(info.pMonitorName, L"Virtual Monitor");
                names.emplace_back(info.pPortName);
            }
        }
        return names;
    }

    static bool Lists(const std::vector<std::wstring>& ports, const wchar_t* name)
    {
        return std::find(ports.begin(), ports.end(), name) != ports.end();
    }

    HMODULE m_module = nullptr;
    // Points to the monitor's own table; it must not be used after FreeLibrary.
    LPMONITOR2 m_monitor = nullptr;
    HANDLE m_handle = nullptr;
};

TEST_F(PortMonitor, AddsListsAndDeletesPorts)
{
    EXPECT_EQ(Send(L"AddPort", Terminated(kTestPort)), static_cast<DWORD>(ERROR_SUCCESS));
    // Adding the same name again must be reported as a duplicate, not pass as a success.
    EXPECT_EQ(Send(L"AddPort", Terminated(kTestPort)), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(Lists(Ports(1), kTestPort));
    EXPECT_TRUE(Lists(Ports(2), kTestPort));

    HANDLE port = nullptr;
    ASSERT_TRUE(m_monitor->pfnOpenPort(m_handle, const_cast<wchar_t*>(kTestPort), &port));
    // Data outside a job goes nowhere and says so.
    DWORD written = 1;
    BYTE data[4] = {};
    EXPECT_FALSE(m_monitor->pfnWritePort(port, data, sizeof(data), &written));
    // The variable started at 1, so a 0 here was written by the monitor.
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(m_monitor->pfnClosePort(port));

    EXPECT_EQ(Send(L"DeletePort", Terminated(kTestPort)), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(Lists(Ports(1), kTestPort));
    // SetUp and TearDown rely on this: deleting a missing port is an ordinary error status.
    EXPECT_EQ(Send(L"DeletePort", Terminated(kTestPort)), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(m_monitor->pfnOpenPort(m_handle, const_cast<wchar_t*>(kTestPort), &port));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
}

TEST_F(PortMonitor, RefusesUnsafeOrUnauthorisedRequests)
{
    struct Case {
        const char* what;
        const wchar_t* command;
        std::vector<BYTE> input;
        ACCESS_MASK access;
        DWORD status;
    };
    std::vector<BYTE> unterminated = Terminated(kTestPort);
    // Takes off the whole two-byte terminator: 40 bytes become 38, still an even count.
    unterminated.resize(unterminated.size() - 2);
    std::vector<BYTE> odd = Terminated(kTestPort);
    // Leaves half of the terminator: 39 bytes, which is no whole number of characters.
    odd.pop_back();
    const Case cases[] = {
        {"without administration access", L"AddPort", Terminated(kTestPort), SERVER_ACCESS_ENUMERATE,
         ERROR_ACCESS_DENIED},
        {"deleting without administration access", L"DeletePort", Terminated(kTestPort), 0,
         ERROR_ACCESS_DENIED},
        {"no terminator", L"AddPort", unterminated, SERVER_ACCESS_ADMINISTER, ERROR_INVALID_PARAMETER},
        {"odd byte count", L"AddPort", odd, SERVER_ACCESS_ADMINISTER, ERROR_INVALID_PARAMETER},
        {"no input", L"AddPort", {}, SERVER_ACCESS_ADMINISTER, ERROR_INVALID_PARAMETER},
        {"a command as port", L"AddPort", Terminated(L"|cmd /c calc"), SERVER_ACCESS_ADMINISTER,
         ERROR_INVALID_PARAMETER},
        {"a path as port", L"AddPort", Terminated(L"..\\..\\Run"), SERVER_ACCESS_ADMINISTER,
         ERROR_INVALID_PARAMETER},
        {"an unknown command", L"ConfigPort", Terminated(kTestPort), SERVER_ACCESS_ADMINISTER,
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(c.command, c.input, c.access), c.status);
    }
    // Catches a request that returned an error but added the port all the same.
    EXPECT_FALSE(Lists(Ports(1), kTestPort));
}

}  // namespace
}  // namespace tamo::vprinter

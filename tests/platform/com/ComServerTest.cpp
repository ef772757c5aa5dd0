// The COM server layer on its own: the shutdown monitor of the lock count,
// registry keys written in code, and error objects.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <chrono>

#include "platform/com/ErrorInfo.h"
#include "platform/com/RegistryKey.h"
#include "platform/com/ServerLocks.h"
#include "platform/ui/Bstr.h"
#include "platform/ui/ComPtr.h"

using tamo::com::RegistryKey;
using tamo::com::ServerLocks;
using namespace std::chrono_literals;

namespace {

// Waits for WM_QUIT on this thread; the time it took, or `limit` when none came.
std::chrono::milliseconds WaitForQuit(std::chrono::milliseconds limit)
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + limit;
    MSG message;
    while (std::chrono::steady_clock::now() < end) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
        }
        ::Sleep(5);
    }
    return limit;
}

TEST(ServerLocks, QuitsOnceIdleForTheDelay)
{
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    ServerLocks locks;
    locks.Lock();
    locks.StartMonitor(::GetCurrentThreadId(), 300);
    // A held lock keeps the server up.
    EXPECT_EQ(WaitForQuit(600ms), 600ms);
    EXPECT_FALSE(locks.ShutdownPosted());
    // A lock taken again within the delay starts the wait over.
    locks.Unlock();
    ::Sleep(150);
    locks.Lock();
    EXPECT_EQ(WaitForQuit(400ms), 400ms);
    EXPECT_EQ(locks.Unlock(), 0);
    const auto waited = WaitForQuit(3000ms);
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 2000ms);
    EXPECT_TRUE(locks.ShutdownPosted());
    locks.StopMonitor();
}

// COM starts the server for a client whose activation arrives only once the
// process is up: on a loaded machine later than the idle delay. The server
// waits for its first client longer, and still ends when none comes.
TEST(ServerLocks, TheFirstClientIsWaitedForLongerThanTheIdleDelay)
{
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    {
        ServerLocks locks;
        locks.StartMonitor(::GetCurrentThreadId(), 100, 5000);
        EXPECT_EQ(WaitForQuit(600ms), 600ms) << "quit before its first client came";
        locks.Lock();
        locks.Unlock();
        // Once served, the idle delay applies.
        EXPECT_LT(WaitForQuit(4000ms), 3000ms);
        EXPECT_TRUE(locks.ShutdownPosted());
        locks.StopMonitor();
    }
    ServerLocks locks;
    locks.StartMonitor(::GetCurrentThreadId(), 100, 800);
    EXPECT_EQ(WaitForQuit(400ms), 400ms);
    EXPECT_LT(WaitForQuit(5000ms), 4000ms) << "a server nobody uses ends too";
    locks.StopMonitor();
}

// An activation that arrives while the monitor decides to quit (here: during
// the suspension) keeps the server up; the class objects are let in again,
// and the server ends once that object has gone, class objects suspended.
TEST(ServerLocks, AnActivationDuringShutdownKeepsTheServerUp)
{
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    ServerLocks locks;
    std::atomic<int> suspends{0};
    std::atomic<int> resumes{0};
    std::atomic<bool> suspended{false};
    tamo::com::ActivationGate gate;
    gate.suspend = [&] {
        if (++suspends == 1)
            locks.Lock();  // a client's object is made just before suspension
        suspended = true;
    };
    gate.resume = [&] {
        ++resumes;
        suspended = false;
    };
    locks.StartMonitor(::GetCurrentThreadId(), 100, 100, gate);
    EXPECT_EQ(WaitForQuit(600ms), 600ms) << "no quit while the new object lives";
    EXPECT_FALSE(locks.ShutdownPosted());
    EXPECT_EQ(suspends.load(), 1);
    EXPECT_EQ(resumes.load(), 1);
    EXPECT_FALSE(suspended.load()) << "activations are let in again";

    EXPECT_EQ(locks.Unlock(), 0);
    EXPECT_LT(WaitForQuit(3000ms), 2000ms);
    EXPECT_TRUE(locks.ShutdownPosted());
    EXPECT_EQ(suspends.load(), 2);
    EXPECT_TRUE(suspended.load()) << "it quits with its class objects suspended";
    locks.StopMonitor();
}

TEST(RegistryKey, WritesReadsAndDeletesTrees)
{
    const std::wstring root = L"Software\\TamoPresenterTests\\ComServer";
    ASSERT_EQ(RegistryKey::DeleteTree(HKEY_CURRENT_USER, root), ERROR_SUCCESS);  // missing counts as deleted
    {
        RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, root + L"\\Child\\Grandchild"), ERROR_SUCCESS);
        EXPECT_EQ(key.SetString(nullptr, L"default"), ERROR_SUCCESS);
        EXPECT_EQ(key.SetString(L"Name", L"value"), ERROR_SUCCESS);
        EXPECT_EQ(key.SetDword(L"Number", 7), ERROR_SUCCESS);
        std::wstring text;
        EXPECT_TRUE(key.GetString(nullptr, text));
        EXPECT_EQ(text, L"default");
        EXPECT_TRUE(key.GetString(L"Name", text));
        EXPECT_EQ(text, L"value");
        EXPECT_FALSE(key.GetString(L"Number", text));  // not a string
        EXPECT_TRUE(key.HasValue(L"Number"));
        EXPECT_EQ(key.DeleteValue(L"Name"), ERROR_SUCCESS);
        EXPECT_EQ(key.DeleteValue(L"Name"), ERROR_SUCCESS);  // already gone
        EXPECT_FALSE(key.HasValue(L"Name"));
    }
    EXPECT_TRUE(RegistryKey::Exists(HKEY_CURRENT_USER, root + L"\\Child"));
    EXPECT_EQ(RegistryKey::DeleteTree(HKEY_CURRENT_USER, root + L"\\Child"), ERROR_SUCCESS);
    EXPECT_FALSE(RegistryKey::Exists(HKEY_CURRENT_USER, root + L"\\Child"));
    EXPECT_TRUE(RegistryKey::Exists(HKEY_CURRENT_USER, root));
    EXPECT_EQ(RegistryKey::DeleteTree(HKEY_CURRENT_USER, L"Software\\TamoPresenterTests"), ERROR_SUCCESS);
}

TEST(ErrorInfo, SetsTheThreadsErrorObject)
{
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    tamo::com::SetErrorInfo(L"Something failed", IID_IDispatch, L"Test.Source.1");
    tamo::ui::ComPtr<IErrorInfo> info;
    ASSERT_EQ(::GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_OK);
    tamo::ui::Bstr description, source;
    info->GetDescription(description.ReleaseAndGetAddressOf());
    info->GetSource(source.ReleaseAndGetAddressOf());
    GUID iid{};
    info->GetGUID(&iid);
    EXPECT_EQ(description.Str(), L"Something failed");
    EXPECT_EQ(source.Str(), L"Test.Source.1");
    EXPECT_TRUE(iid == IID_IDispatch);
    info.Reset();
    ::CoUninitialize();
}

}  // namespace

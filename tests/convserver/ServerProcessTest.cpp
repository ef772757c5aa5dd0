// The server programs as a client meets them: registration and its removal,
// activation by ProgID in another process, calls through the vtable and by
// name through IDispatch, error texts carried across, the shutdown after the
// last release, and the Windows service.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ConvTestSupport.h"
#include "OfficeRegistration.h"
#include "ScriptedConverter.h"
#include "tests/fixtures/office/OfficeFakeIds.h"
#include "convserver/server/CallerSecurity.h"
#include "platform/com/RegistryKey.h"
#include "platform/ui/Bstr.h"
#include "platform/ui/ComPtr.h"
#include "platform/ui/Variant.h"

using namespace tamo::convserver;
using namespace tamo::convserver::test;
using tamo::com::RegistryKey;
using tamo::ui::Bstr;
using tamo::ui::ComPtr;
using namespace std::chrono_literals;

namespace {

// The build supplies both paths as narrow literals; joining them to an empty wide literal makes
// the whole string wide.
const std::wstring kServer = L"" TAMO_CONVSERVER_EXE;
const std::wstring kTestServer = L"" TAMO_CONVSERVER_TEST_EXE;
constexpr wchar_t kClasses[] = L"Software\\Classes\\";
// The ids are written out here, so an id changed in the server shows up as a failed check.
constexpr wchar_t kClassKey[] = L"Software\\Classes\\CLSID\\{3D9CF882-EEB9-4DFD-8377-447700B817B5}";
constexpr wchar_t kAppIdKey[] = L"Software\\Classes\\AppID\\{DF9F89C4-D1F6-4AA9-AF39-BE0F9FA212BC}";
constexpr wchar_t kTypeLibKey[] = L"Software\\Classes\\TypeLib\\{67AE46B6-BFE6-4B93-AE5A-A59FB879CDE6}";
constexpr wchar_t kServiceName[] = L"ZephConvServer";
// Every start of the server installs the virtual printer when it is missing,
// before it looks at its command line, and gives the printer installer up to
// a minute; the first start after an unregistration does that work. A bound
// well above the server's own lets a loaded machine finish it.
constexpr DWORD kProgramTimeoutMs = 180000;

// Build paths may use forward slashes; RunProgram needs the backslash form for the head of its
// command line.
std::wstring Windows(const std::wstring& path)
{
    std::wstring converted = path;
    for (wchar_t& c : converted) {
        if (c == L'/')
            c = L'\\';
    }
    return converted;
}

// Accepts either separator, because the program paths reach it without passing through Windows
// first. A path with no separator comes back whole.
std::wstring FileName(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Runs a program to its end; its exit code, or -1000 when it would not start
// or end in time.
LONG RunProgram(const std::wstring& program, const std::wstring& arguments)
{
    // CreateProcessW gets no separate program name, so the quotes keep a path with spaces in one
    // piece. It may also write to the command line, which is why a modifiable string is passed.
    std::wstring commandLine = L"\"" + Windows(program) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return -1000;
    }
    ::CloseHandle(process.hThread);
    // Only a process that ended in time overwrites this value, so a timeout also reports -1000.
    // The cast to DWORD and back to LONG on return keeps the negative number.
    DWORD exitCode = static_cast<DWORD>(-1000);
    const ULONGLONG started = ::GetTickCount64();
    if (::WaitForSingleObject(process.hProcess, kProgramTimeoutMs) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &exitCode);
    else
        ::TerminateProcess(process.hProcess, 1);
    std::printf("%ls %ls: %ld after %llu ms\n", FileName(program).c_str(), arguments.c_str(),
                static_cast<long>(exitCode), ::GetTickCount64() - started);
    ::CloseHandle(process.hProcess);
    return static_cast<LONG>(exitCode);
}

// Asks for the size first, then reads into a buffer of that size. A missing value, or one that is
// not REG_BINARY, gives an empty vector, which callers assert against before they use the bytes.
std::vector<BYTE> ReadBinary(const std::wstring& path, const wchar_t* name)
{
    DWORD size = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return {};
    std::vector<BYTE> bytes(size);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_BINARY, nullptr, bytes.data(),
                       &size) != ERROR_SUCCESS)
        return {};
    return bytes;
}

// The well-known accounts a descriptor's access list allows, in its order.
std::vector<WELL_KNOWN_SID_TYPE> AllowedSids(PSECURITY_DESCRIPTOR descriptor)
{
    std::vector<WELL_KNOWN_SID_TYPE> types;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // A descriptor without an access list, or with a null one, gives an empty result. A null list
    // would let everyone in, so it must not pass for the expected accounts.
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl)
        return types;
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        // Entries other than plain allow entries are passed over, so the result describes grants
        // and not denials.
        if (!::GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        // The SID is stored inside the entry itself, beginning at SidStart, so the address of that
        // field is the SID.
        const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        // Only these six accounts are recognised. Another expected account has to be added here
        // before a test can see it in the result.
        for (WELL_KNOWN_SID_TYPE type : {WinInteractiveSid, WinBuiltinAdministratorsSid, WinLocalSystemSid,
                                         WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid}) {
            if (::IsWellKnownSid(sid, type))
                types.push_back(type);
        }
    }
    return types;
}

std::wstring ReadString(const std::wstring& path, const wchar_t* name = nullptr)
{
    RegistryKey key;
    // The marker stays when the key cannot be opened, so a failed comparison shows a missing key
    // and not an empty string.
    std::wstring value = L"<missing>";
    if (key.Open(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS)
        key.GetString(name, value);
    return value;
}

bool KeyExists(const std::wstring& path)
{
    return RegistryKey::Exists(HKEY_LOCAL_MACHINE, path);
}

// The id of a running process of that program file name, or 0.
DWORD FindProcess(const std::wstring& fileName)
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure size is filled in first.
    entry.dwSize = sizeof(entry);
    DWORD found = 0;
    // Stops at the first match. Id 0 belongs to the system idle process, so it is free to mean
    // "not found".
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found;
         more = ::Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, fileName.c_str()) == 0)
            found = entry.th32ProcessID;
    }
    ::CloseHandle(snapshot);
    return found;
}

// The error object travels with a failed call on Windows; Wine's COM does
// not carry it between processes (the same texts are checked in process).
void ExpectCarriedErrorText(const std::wstring& text)
{
    // COM keeps one current error object for the calling thread, so this has to run straight after
    // the failed call, before another call replaces it.
    const std::wstring carried = TakeErrorDescription();
    if (carried == L"<no error info>")
        std::printf("no error object came across the process boundary\n");
    else
        EXPECT_EQ(carried, text);
}

// Gives each test its own single-threaded apartment. Interface pointers have to be released before
// TearDown leaves it, which holds for pointers local to a test body, as they go before TearDown
// runs.
class ServerProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { ::CoUninitialize(); }
};

// Follows one registration from start to removal. The order matters: the last two runs depend on
// the AppID key being gone, and the test leaves the machine unregistered for those after it.
TEST_F(ServerProcessTest, RegistersAndUnregisters)
{
    ASSERT_EQ(RunProgram(kServer, L"/RegServer"), 0);
    EXPECT_EQ(ReadString(kAppIdKey), L"ZephConvServer");
    // This key is named after the program file and leads from it to the AppID, which holds the
    // permissions checked further down.
    EXPECT_EQ(ReadString(std::wstring(kClasses) + L"AppID\\ZephConvServer.EXE", L"AppID"),
              L"{DF9F89C4-D1F6-4AA9-AF39-BE0F9FA212BC}");
    // The versioned ProgID carries the class id, while the version-independent one points to it
    // through CurVer. Clients here activate by the version-independent name, so both links have to
    // be right.
    EXPECT_EQ(ReadString(std::wstring(kClasses) + L"ZephConvServer.ZephConvCtrl.1"), L"ZephConvCtrl Class");
    EXPECT_EQ(ReadString(std::wstring(kClasses) + L"ZephConvServer.ZephConvCtrl.1\\CLSID"),
              L"{3D9CF882-EEB9-4DFD-8377-447700B817B5}");
    EXPECT_EQ(ReadString(std::wstring(kClasses) + L"ZephConvServer.ZephConvCtrl\\CurVer"),
              L"ZephConvServer.ZephConvCtrl.1");
    EXPECT_EQ(ReadString(kClassKey), L"ZephConvCtrl Class");
    EXPECT_EQ(ReadString(kClassKey, L"AppID"), L"{DF9F89C4-D1F6-4AA9-AF39-BE0F9FA212BC}");
    EXPECT_EQ(ReadString(std::wstring(kClassKey) + L"\\ProgID"), L"ZephConvServer.ZephConvCtrl.1");
    EXPECT_EQ(ReadString(std::wstring(kClassKey) + L"\\VersionIndependentProgID"),
              L"ZephConvServer.ZephConvCtrl");
    EXPECT_TRUE(KeyExists(std::wstring(kClassKey) + L"\\Programmable"));
    EXPECT_EQ(ReadString(std::wstring(kClassKey) + L"\\TypeLib"), L"{67AE46B6-BFE6-4B93-AE5A-A59FB879CDE6}");
    const std::wstring localServer = ReadString(std::wstring(kClassKey) + L"\\LocalServer32");
    // Only the file name is compared, since the folder depends on the build. The opening quote
    // matters because the folder may contain spaces.
    EXPECT_NE(localServer.find(FileName(kServer)), std::wstring::npos) << localServer;
    EXPECT_EQ(localServer.front(), L'"');
    EXPECT_TRUE(KeyExists(kTypeLibKey));
    // The interface is marshalled through the type library.
    EXPECT_TRUE(KeyExists(std::wstring(kClasses) + L"Interface\\{26DAAA77-1368-49A5-A3C3-BBE5C7313A6D}"));
    // Who may start and call it is set, not left to the machine's defaults.
    for (const wchar_t* value : {L"AccessPermission", L"LaunchPermission"}) {
        // The loop body is the same for both values, so the trace tells which of them failed.
        SCOPED_TRACE(testing::PrintToString(std::wstring(value)));
        std::vector<BYTE> descriptor = ReadBinary(kAppIdKey, value);
        ASSERT_FALSE(descriptor.empty());
        ASSERT_TRUE(::IsValidSecurityDescriptor(descriptor.data()));
        // The comparison includes the order of the entries, so a server that lists the same three
        // accounts differently fails here.
        EXPECT_EQ(AllowedSids(descriptor.data()),
                  (std::vector<WELL_KNOWN_SID_TYPE>{WinInteractiveSid, WinBuiltinAdministratorsSid,
                                                    WinLocalSystemSid}));
    }

    // Switches are whole words in any case; registering again is harmless.
    EXPECT_EQ(RunProgram(kServer, L"-REGSERVER"), 0);

    ASSERT_EQ(RunProgram(kServer, L"/unregserver"), 0);
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_FALSE(KeyExists(kAppIdKey));
    EXPECT_FALSE(KeyExists(std::wstring(kClasses) + L"AppID\\ZephConvServer.EXE"));
    EXPECT_FALSE(KeyExists(std::wstring(kClasses) + L"ZephConvServer.ZephConvCtrl"));
    EXPECT_FALSE(KeyExists(std::wstring(kClasses) + L"ZephConvServer.ZephConvCtrl.1"));
    EXPECT_FALSE(KeyExists(kTypeLibKey));
    // Other programs keep their entries under this parent key, so removal must leave it in place.
    EXPECT_TRUE(KeyExists(std::wstring(kClasses) + L"AppID"));

    // Without its AppID key the server serves nothing and ends at once.
    EXPECT_EQ(RunProgram(kServer, L"-Embedding"), ERROR_FILE_NOT_FOUND);
    // This begins with a valid switch but is not one. Matching by prefix would register the server
    // and return 0; a whole-word match leaves it as unserved as the line before.
    EXPECT_EQ(RunProgram(kServer, L"/RegServerNow"), ERROR_FILE_NOT_FOUND);
}

// The access list a local server gives COM: its own user and SYSTEM, nobody
// else. (Wine accepts the list but checks no call against it.)
TEST(LocalServerSecurity, TakesCallsFromItsOwnUserAndSystemOnly)
{
    // Checks the descriptor in process, so neither a running server nor COM is needed, and the
    // test does without the fixture.
    std::vector<BYTE> descriptor = tamo::convserver::OwnUserDescriptor(tamo::convserver::kComCallRights);
    ASSERT_FALSE(descriptor.empty());
    ASSERT_TRUE(::IsValidSecurityDescriptor(descriptor.data()));
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    // Receives a TOKEN_USER with the SID it points to behind it. The longest SID is 68 bytes, so
    // with the 16-byte structure of a 64-bit build at most 84 are needed. The alignment suits the
    // pointer inside.
    alignas(8) BYTE user[256];
    DWORD size = 0;
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user, sizeof user, &size));
    ::CloseHandle(token);
    // Points into the buffer above, so it is valid only as long as that buffer.
    const PSID self = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;

    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    // Exactly two entries: a third would mean that somebody else is let in.
    ASSERT_EQ(dacl->AceCount, 2);
    std::vector<bool> allowed;
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &ace));
        ASSERT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
        const auto* allowedAce = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // The mask has to be equal, not merely contain the rights, so an extra right fails as
        // well.
        EXPECT_EQ(allowedAce->Mask, tamo::convserver::kComCallRights);
        const PSID sid = const_cast<DWORD*>(&allowedAce->SidStart);
        // Each entry adds two answers: is it the current user, and is it SYSTEM.
        allowed.push_back(::EqualSid(sid, self) != FALSE);
        allowed.push_back(::IsWellKnownSid(sid, WinLocalSystemSid) != FALSE);
    }
    // Read in pairs: the first entry is the user and not SYSTEM, the second is SYSTEM and not the
    // user. The test therefore expects to run under an account other than SYSTEM.
    EXPECT_EQ(allowed, (std::vector<bool>{true, false, false, true}));
}

// Drives one scripted conversion from activation to the end of the server process, first through
// the vtable and then through IDispatch, with a second, failing object beside it.
TEST_F(ServerProcessTest, ServesAClientInAnotherProcessAndEndsAfterIt)
{
    // Both server programs answer to the same ProgID, so the one registered last is the one that
    // activation starts. That is why each test registers its own and unregisters it at the end.
    ASSERT_EQ(RunProgram(kTestServer, L"/RegServer"), 0);
    NamedEvent step(kStepEventName);
    // The step after printing holds the script until the test signals, so the printing state
    // cannot slip by unseen. The converter gives up on a step after 15 seconds, so the signal has
    // to come before that.
    ScriptFile script(L".PDF", {"printing", "step", "converting", "progress 1 2", "page 1024 1448 First page",
                                "page 1024 724 Second page", "progress 2 2", "complete"});

    ComPtr<IZephConvCtrl> control;
    const auto activation = std::chrono::steady_clock::now();
    // Allowing only a local server keeps COM from satisfying the request with an object inside
    // this process.
    ASSERT_EQ(control.CoCreateInstance(L"ZephConvServer.ZephConvCtrl", CLSCTX_LOCAL_SERVER), S_OK);
    std::printf("activation took %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - activation)
                                           .count()));
    const DWORD serverProcess = FindProcess(FileName(kTestServer));
    ASSERT_NE(serverProcess, 0u);
    // Shows that the calls below really cross a process boundary.
    EXPECT_NE(serverProcess, ::GetCurrentProcessId());

    // Early bound, through the vtable and the marshaller.
    ASSERT_EQ(control->StartConvert(Bstr(script.Path()).Get(), Bstr(L"png").Get(), 1024, 0, 153600), S_OK);
    // StartConvert has returned while the script still stands at its step, so the state stays put
    // until the signal.
    EXPECT_EQ(WaitForStatus(control.Get(), STATUS_PRINTING, 10s), STATUS_PRINTING);
    step.Signal();
    ASSERT_EQ(WaitForStatus(control.Get(), STATUS_COMPLETED, 10s), STATUS_COMPLETED);
    LONG total = 0;
    ASSERT_EQ(control->get_TotalPage(&total), S_OK);
    EXPECT_EQ(total, 2);
    BSTR text = nullptr;
    // Pages are numbered from 0, so index 1 is the second page of the script.
    ASSERT_EQ(control->GetPageTitle(1, &text), S_OK);
    EXPECT_EQ(Str(text), L"Second page");
    ASSERT_EQ(control->GetPagePath(0, &text), S_OK);
    const std::wstring firstPage = Str(text);
    // The file was created by the server process; the client reaches it by path alone.
    EXPECT_NE(::GetFileAttributesW(firstPage.c_str()), INVALID_FILE_ATTRIBUTES);
    LONG width = 0, height = 0;
    ASSERT_EQ(control->GetPageDim(0, &width, &height), S_OK);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 1448);
    // With two pages, index 2 is the first one out of range.
    EXPECT_EQ(control->GetPagePath(2, &text), E_INVALIDARG);

    // Late bound, by name.
    ComPtr<IDispatch> dispatch = control.As<IDispatch>();
    ASSERT_TRUE(dispatch);
    LPOLESTR name = const_cast<LPOLESTR>(L"GetPageTitle");
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    // Clients may store a dispatch id instead of looking it up each time, so the number itself is
    // part of the interface and must not change.
    EXPECT_EQ(id, 0x68);
    tamo::ui::Variant index(0);
    // One positional argument and no named ones.
    DISPPARAMS params{const_cast<VARIANT*>(&index.Get()), nullptr, 1, 0};
    tamo::ui::Variant result;
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                               result.ReleaseAndGetAddressOf(), nullptr, nullptr),
              S_OK);
    ASSERT_EQ(result.Type(), VT_BSTR);
    EXPECT_EQ(std::wstring(result.Get().bstrVal), L"First page");
    name = const_cast<LPOLESTR>(L"Status");
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    DISPPARAMS none{};
    // Status is a property, so it is fetched with the property-get flag and an empty argument
    // list.
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                               result.ReleaseAndGetAddressOf(), nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.Get().lVal, STATUS_COMPLETED);

    // A second object of the same server fails with its text carried across.
    ComPtr<IZephConvCtrl> failing;
    ASSERT_EQ(failing.CoCreateInstance(L"ZephConvServer.ZephConvCtrl", CLSCTX_LOCAL_SERVER), S_OK);
    // The same process id means that the second object joined the running server and did not start
    // another.
    EXPECT_EQ(FindProcess(FileName(kTestServer)), serverProcess);
    EXPECT_EQ(failing->StartConvert(Bstr(L"C:\\notes.txt").Get(), Bstr(L"jpg").Get(), 1024, 0, 153600),
              E_FAIL);
    ExpectCarriedErrorText(L"Unknown document type");
    // The failure stays with the object: asking for the status afterwards fails with the same text
    // instead of delivering a value.
    ConvStatus status = STATUS_READY;
    EXPECT_EQ(failing->get_Status(&status), E_FAIL);
    ExpectCarriedErrorText(L"Unknown document type");

    // Both dispatch and control refer to the first object, so its page files go only after both
    // are reset. Any one of the three pointers left over would keep the server running.
    dispatch.Reset();
    failing.Reset();
    control.Reset();
    const auto released = std::chrono::steady_clock::now();
    // The page files go with the object.
    EXPECT_EQ(::GetFileAttributesW(firstPage.c_str()), INVALID_FILE_ATTRIBUTES);
    // The server lingers for some seconds after the last release, so its process can still be
    // opened here. SYNCHRONIZE is all that a wait needs.
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, serverProcess);
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(::WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    ::CloseHandle(process);
    const auto lived = std::chrono::steady_clock::now() - released;
    std::printf("server ended %lld ms after the last release\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(lived).count()));
    // The server has to linger after the last release but be gone within ten seconds. The wait
    // above allows 20 seconds, so one that ends after, say, 12 is caught by these bounds, with its
    // time printed.
    EXPECT_GE(lived, 4500ms);
    EXPECT_LT(lived, 10s);

    EXPECT_EQ(RunProgram(kTestServer, L"/UnregServer"), 0);
}

TEST_F(ServerProcessTest, ConvertsAPresentationThroughTheOfficeStandIn)
{
    // The server imports the metafile rasteriser; it starts only beside it.
    ASSERT_EQ(RunProgram(kServer, L"/RegServer"), 0);
    RegisterOfficeStandIn(L"PowerPoint.Application", tamo::test::CLSID_FakePowerPoint,
                          L"" TAMO_FAKE_POWERPOINT);
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    // The process id keeps the files of test runs going on at the same time apart.
    const std::wstring deck =
        std::wstring(temp) + L"tamo_server_deck_" + std::to_wstring(::GetCurrentProcessId()) + L".pptx";
    {
        // Begins with the signature of a ZIP archive, the container of a .pptx file, followed by
        // two slide lines, of which only the first has a title. The length 6 is given because the
        // bytes contain a zero, at which the string would otherwise end.
        const std::string bytes =
            std::string("PK\x03\x04\x14\x00", 6) + std::string(26, 'z') + "\nslide Introduction\nslide\n";
        // Opened without sharing, so the handle has to be closed before another process can read
        // the deck.
        HANDLE file = ::CreateFileW(deck.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    // Both are declared outside the block because they are needed after the control has been
    // released.
    std::wstring secondPage;
    DWORD serverProcess = 0;
    {
        ComPtr<IZephConvCtrl> control;
        ASSERT_EQ(control.CoCreateInstance(L"ZephConvServer.ZephConvCtrl", CLSCTX_LOCAL_SERVER), S_OK);
        serverProcess = FindProcess(FileName(kServer));
        ASSERT_NE(serverProcess, 0u);
        ASSERT_EQ(control->StartConvert(Bstr(deck).Get(), Bstr(L"jpg").Get(), 1024, 0, 153600), S_OK);
        ASSERT_EQ(WaitForStatus(control.Get(), STATUS_COMPLETED, 30s), STATUS_COMPLETED);
        LONG total = 0;
        ASSERT_EQ(control->get_TotalPage(&total), S_OK);
        ASSERT_EQ(total, 2);
        BSTR text = nullptr;
        ASSERT_EQ(control->GetPageTitle(0, &text), S_OK);
        EXPECT_EQ(Str(text), L"Introduction");
        ASSERT_EQ(control->GetPageTitle(1, &text), S_OK);
        // The second slide has no title and gets one made from its number, counted from 1,
        // although its index is 1.
        EXPECT_EQ(Str(text), L"Page 2");
        LONG width = 0, height = 0;
        ASSERT_EQ(control->GetPageDim(1, &width, &height), S_OK);
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
        ASSERT_EQ(control->GetPagePath(1, &text), S_OK);
        secondPage = Str(text);
        EXPECT_NE(::GetFileAttributesW(secondPage.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // The block above released the control, and the page files must have gone with it.
    EXPECT_EQ(::GetFileAttributesW(secondPage.c_str()), INVALID_FILE_ATTRIBUTES);
    ::DeleteFileW(deck.c_str());
    // The server, and the pipe it owns, are gone before the next test.
    if (HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, serverProcess)) {
        // If the process could not be opened it has usually ended already, and there is nothing to
        // wait for.
        EXPECT_EQ(::WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
        ::CloseHandle(process);
    }
    EXPECT_EQ(RunProgram(kServer, L"/UnregServer"), 0);
}

// Installs the service, checks its settings, runs it once and removes it. This needs an account
// that may change services and the machine's registry.
TEST_F(ServerProcessTest, InstallsAsAService)
{
    ASSERT_EQ(RunProgram(kServer, L"/Service"), 0);
    // A LocalService value under the AppID makes COM start the named service instead of the
    // program itself.
    EXPECT_EQ(ReadString(kAppIdKey, L"LocalService"), kServiceName);
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = ::OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    // The configuration's strings lie in this buffer behind the structure, so it has to be much
    // larger than the structure and outlive each use of config.
    alignas(8) BYTE buffer[8192];
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
    ASSERT_TRUE(::QueryServiceConfigW(service, config, sizeof(buffer), &needed));
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    // Demand start: the service does not run from boot but waits until COM or a caller starts it.
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_EQ(std::wstring(config->lpDisplayName), L"TamoPresenter Document Conversion");
    EXPECT_NE(std::wstring(config->lpBinaryPathName).find(FileName(kServer)), std::wstring::npos);
    // Not LocalSystem: an account without administrator rights.
    EXPECT_EQ(std::wstring(config->lpServiceStartName ? config->lpServiceStartName : L""),
              L"NT AUTHORITY\\LocalService");
    // Only interactive users, administrators and SYSTEM may start or call it.
    for (const wchar_t* value : {L"AccessPermission", L"LaunchPermission"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(value)));
        std::vector<BYTE> descriptor = ReadBinary(kAppIdKey, value);
        ASSERT_FALSE(descriptor.empty());
        ASSERT_TRUE(::IsValidSecurityDescriptor(descriptor.data()));
        EXPECT_EQ(AllowedSids(descriptor.data()),
                  (std::vector<WELL_KNOWN_SID_TYPE>{WinInteractiveSid, WinBuiltinAdministratorsSid,
                                                    WinLocalSystemSid}));
    }
    // Wine's service manager keeps no dependencies; Windows lists "RPCSS" here.
    std::printf("service dependencies: \"%ls\"\n", config->lpDependencies ? config->lpDependencies : L"");
    // Reuses the buffer, so config and its strings are no longer valid once the next call has
    // filled it. Checks on the configuration belong above this line.
    auto* description = reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer);
    ASSERT_TRUE(::QueryServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, buffer, sizeof(buffer), &needed));
    EXPECT_NE(
        std::wstring(description->lpDescription ? description->lpDescription : L"").find(L"page images"),
        std::wstring::npos);

    const std::wstring eventKey =
        L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ZephConvServer";
    // The event log loads its message texts from the file named here, so it has to be the server
    // program.
    EXPECT_NE(ReadString(eventKey, L"EventMessageFile").find(FileName(kServer)), std::wstring::npos);
    RegistryKey events;
    ASSERT_EQ(events.Open(HKEY_LOCAL_MACHINE, eventKey), ERROR_SUCCESS);
    // The size goes in as the room available and comes back as the bytes written.
    DWORD types = 0, size = sizeof(types);
    EXPECT_EQ(::RegQueryValueExW(events.Get(), L"TypesSupported", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&types), &size),
              ERROR_SUCCESS);
    // 7 is 1 + 2 + 4: errors, warnings and information events.
    EXPECT_EQ(types, 7u);

    // Starting it: the service manager runs the program, which serves as a
    // service until it is stopped.
    const BOOL started = ::StartServiceW(service, 0, nullptr);
    std::printf("StartService: %s (error %lu)\n", started ? "started" : "failed",
                started ? 0ul : static_cast<unsigned long>(::GetLastError()));
    // A start that is refused is printed but does not fail the test; the checks of a running
    // service follow only a start that worked.
    if (started) {
        SERVICE_STATUS status{};
        // At most 100 polls of 100 ms, so about ten seconds for the service to leave the pending
        // state.
        for (int i = 0; i < 100 && ::QueryServiceStatus(service, &status) &&
                        status.dwCurrentState == SERVICE_START_PENDING;
             ++i) {
            std::this_thread::sleep_for(100ms);
        }
        std::printf("service state after start: %lu\n", static_cast<unsigned long>(status.dwCurrentState));
        EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
        ComPtr<IZephConvCtrl> control;
        const HRESULT created = control.CoCreateInstance(L"ZephConvServer.ZephConvCtrl", CLSCTX_LOCAL_SERVER);
        std::printf("activation from the service: 0x%08lx\n", static_cast<unsigned long>(created));
        // As with the start, a failed activation is printed, and the calls are checked only on an
        // object that was made.
        if (SUCCEEDED(created)) {
            // Starts with a value that is not expected, so the ready state can only have come from
            // the server.
            ConvStatus convStatus = STATUS_ERROR;
            EXPECT_EQ(control->get_Status(&convStatus), S_OK);
            EXPECT_EQ(convStatus, STATUS_READY);
            // The service opens no network or device path for a caller.
            EXPECT_EQ(control->StartConvert(Bstr(L"\\\\fileserver\\share\\lesson.pdf").Get(),
                                            Bstr(L"jpg").Get(), 1024, 0, 153600),
                      E_ACCESSDENIED);
        }
        // Released while the service still runs, because the stop that follows takes away the
        // process that holds the object.
        control.Reset();
        ::ControlService(service, SERVICE_CONTROL_STOP, &status);
        // The stop request returns before the service has ended, so its state is polled for up to
        // about ten seconds again.
        for (int i = 0;
             i < 100 && ::QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED;
             ++i) {
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    }
    ::CloseServiceHandle(service);

    // Installing again replaces the service; unregistering removes it.
    EXPECT_EQ(RunProgram(kServer, L"/Service"), 0);
    // The service manager keeps a deleted service for as long as a handle to it is open, so the
    // handle used above had to be closed first.
    EXPECT_EQ(RunProgram(kServer, L"/UnregServer"), 0);
    // Opening the service by name is the check for its removal: it has to fail, and the manager
    // handle stays open until then.
    service = ::OpenServiceW(manager, kServiceName, SERVICE_QUERY_STATUS);
    EXPECT_EQ(service, nullptr);
    if (service)
        ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
    // Unregistering has to take away the AppID key too, or COM would still be pointed to a service
    // that no longer exists.
    EXPECT_FALSE(KeyExists(kAppIdKey));
}

}  // namespace

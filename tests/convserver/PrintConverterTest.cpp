// The print converter against a scripted machine: a print system whose
// "application" plays the spooler hook's messages into a real listener, and
// the interpreter stand-in rendering the spool file.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ConverterTestSupport.h"
#include "convserver/common/ImageType.h"
#include "convserver/convert/CConvPrintThread.h"
#include "convserver/convert/PrintNamedObjects.h"
#include "convserver/convert/ResourceText.h"
#include "convserver/convert/SpoolerPrintSystem.h"
#include "convserver/resource/ServerResources.h"
#include "vprinter/common/PrintJobMessage.h"

namespace tamo::convserver {
namespace {

using test::ConversionLog;
using test::FileExists;
using test::MakePdf;
using test::RunToEnd;
using test::TempFolder;
using test::WriteBytes;

// Neither name needs an installed printer: ScriptedPrintSystem only stores and hands back the name
// it was given.
constexpr wchar_t kVirtual[] = L"Test Virtual Printer";
constexpr wchar_t kUsersPrinter[] = L"Office Laser";
// The start, progress and end messages of a scripted job all carry this one id, so they speak of
// the same job.
constexpr char16_t kJobId[] = u"6b29fc40-ca47-1067-b31d-00dd010662da";

// Works on its own copy, so the caller's string stays as it was: "C:/out/gs.exe" comes back as
// "C:\out\gs.exe".
std::wstring Native(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// Kernel objects and pipes are found by name from other processes, so the process id keeps two
// test runs apart and the serial keeps two calls apart. In process 4120 a first call with
// "tamo_print_lock_" gives "tamo_print_lock_4120_1". The serial has no lock, so call this from the
// test thread only.
std::wstring Unique(const wchar_t* base)
{
    static int serial = 0;
    return std::wstring(base) + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++serial);
}

// What the document's application and the spooler hook do once the shell has
// been asked to print.
enum class Printing {
    Complete,     // starts, reports bytes, ends with the spool file
    NeverStarts,  // the application prints nothing
    GoesSilent,   // starts, writes the spool file, then never reports again
};

// Plays both the print system and the printing application. ShellPrint returns at once, and Play
// then sends the hook's messages from a thread of its own, so they reach the listener while the
// converter is waiting for them. The public settings are read without a lock and must be in place
// before a converter starts.
class ScriptedPrintSystem : public IPrintSystem {
public:
    ~ScriptedPrintSystem() override
    {
        // Play uses this object's members, and destroying a std::thread that is still joinable
        // terminates the program, so the thread has to end first.
        if (m_application.joinable())
            m_application.join();
    }

    // The name is filled in even when the read is reported as failed; only the return value tells
    // the caller which it was.
    bool GetDefaultPrinter(std::wstring& name) override
    {
        std::lock_guard hold(m_lock);
        name = m_default;
        return m_defaultReadable;
    }
    bool SetDefaultPrinter(const std::wstring& name) override
    {
        std::lock_guard hold(m_lock);
        m_default = name;
        return true;
    }
    // The converter tests set the number of tokens through the argument of Environment, not
    // through this count.
    int PortCount(const std::wstring&) override { return 1; }
    // Starts the optional real process, notes the default printer, then either fails with
    // m_shellError or starts Play. The document's name is ignored, so the requests may name a file
    // that does not exist.
    DWORD ShellPrint(const std::wstring&, HANDLE* process) override
    {
        *process = nullptr;
        if (!applicationCommand.empty()) {
            // A real process plays the application that stays after printing.
            STARTUPINFOW startup = {};
            startup.cb = sizeof(startup);
            // The caller gets the full process handle. The test keeps a duplicate in
            // applicationProcess that can only wait and query, so it can still read the exit code
            // whatever becomes of the caller's handle.
            PROCESS_INFORMATION started = {};
            // CreateProcessW may write into its command line, so it gets a local copy and
            // applicationCommand stays unchanged.
            std::wstring command = applicationCommand;
            if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &started))
                return ::GetLastError();
            ::CloseHandle(started.hThread);
            ::DuplicateHandle(::GetCurrentProcess(), started.hProcess, ::GetCurrentProcess(),
                              &applicationProcess, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
            *process = started.hProcess;
        }
        {
            // Noted before the shell error is looked at, so the field is filled whenever the print
            // step was reached. Tests read an empty m_defaultWhilePrinting as proof that it never
            // was.
            std::lock_guard hold(m_lock);
            m_defaultWhilePrinting = m_default;
        }
        // A failing shell sends no message and writes no spool file, because Play is not started.
        if (m_shellError != 0)
            return m_shellError;
        // Assigning to a std::thread that is still joinable terminates the program, so an earlier
        // job is joined before the next one begins.
        if (m_application.joinable())
            m_application.join();
        m_application = std::thread([this] { Play(); });
        return 0;
    }

    // Takes m_lock, which is not recursive, so it must not be called with the lock held.
    std::wstring Default()
    {
        std::lock_guard hold(m_lock);
        return m_default;
    }

    // Not owned. It must be set before any job that sends messages and must outlive the Play
    // thread; Reset fills it in.
    CPrintNotifyListener* listener = nullptr;
    // When set, the print step starts this program as the application.
    std::wstring applicationCommand;
    // Stays null unless applicationCommand is set; the test that sets the command closes this
    // handle.
    HANDLE applicationProcess = nullptr;
    std::wstring spoolFile;
    std::string spoolBytes;
    Printing printing = Printing::Complete;
    bool m_defaultReadable = true;
    // A Win32 error code that ShellPrint returns in place of starting the job; 0 lets the job run.
    DWORD m_shellError = 0;
    std::wstring m_defaultWhilePrinting;
    std::wstring m_defaultAfterStart;

private:
    // Encodes the text as a pipe message but hands the bytes straight to the listener on the
    // calling thread, so no pipe connection or client check takes part.
    void Send(const std::u16string& text)
    {
        const std::vector<uint8_t> bytes = vprinter::EncodePrintJobMessage(text);
        listener->Dispatch(bytes.data(), bytes.size());
    }

    // A complete job creates the spool file, announces the start, fills the file, reports its size
    // and ends by naming the file. The two other kinds of job leave this sequence early.
    void Play()
    {
        if (printing == Printing::NeverStarts)
            return;
        // The file exists but is empty when the job starts, and gets its bytes only after the
        // start message.
        WriteBytes(spoolFile, "");
        Send(vprinter::StartDocText(kJobId));
        // Read as soon as Dispatch has returned from the start message. A test that expects the
        // user's printer here therefore needs it restored during that call, not merely by the end
        // of the conversion.
        m_defaultAfterStart = Default();
        WriteBytes(spoolFile, spoolBytes);
        // The file is complete by now, but the listener has seen a start without progress or end,
        // so the converter can only run into its idle limit.
        if (printing == Printing::GoesSilent)
            return;
        Send(vprinter::ProcDocText(kJobId, static_cast<int32_t>(spoolBytes.size())));
        // wchar_t has 16 bits on Windows, so the path's units carry over to char16_t one by one
        // without conversion.
        Send(vprinter::EndDocText(kJobId, std::u16string(spoolFile.begin(), spoolFile.end())));
    }

    // Guards m_default, which the converter, the Play thread and the test all reach.
    std::mutex m_lock;
    std::wstring m_default = kUsersPrinter;
    std::thread m_application;
};

// The listener lives for the whole test while Reset replaces the scripted system. Environment
// hands out raw pointers to both, so a converter must have ended before Reset is called or the
// fixture goes.
class PrintConverter : public testing::Test {
protected:
    // SpoolFolder reads m_spool while m_listener is being built, so m_spool has to stay declared
    // before m_listener.
    PrintConverter()
        : m_listener(Unique(L"\\\\.\\pipe\\tamo_print_test_").c_str(), SpoolerSide::Programs({}),
                     {SpoolFolder()})
    {
        Reset();
    }

    // A machine as before any printing, with a two-page document to print.
    void Reset()
    {
        // The old system's destructor joins its Play thread here, so no message of an earlier job
        // can arrive in the next one.
        m_system = std::make_unique<ScriptedPrintSystem>();
        m_system->listener = &m_listener;
        m_system->spoolFile = m_spool.File(L"TXP1234.tmp");
        // Both pages are taller than wide (612 against 792), which the checks of the page sizes
        // rely on.
        m_system->spoolBytes = MakePdf({{612, 792}, {612, 792}});
    }

    // Asks for a file in the folder and cuts off the last two characters, the separator and the
    // "x": "C:\T\x" gives "C:\T".
    std::wstring SpoolFolder() const
    {
        const std::wstring file = m_spool.File(L"x");
        return file.substr(0, file.size() - 2);
    }

    // Each call makes a new token object, but under the same name, so all of them draw on one
    // shared count. The waits are cut to 400 ms to keep the timeout cases quick; a test that needs
    // another limit changes its copy before it makes the converter.
    PrintEnvironment Environment(int ports = 1)
    {
        PrintEnvironment environment;
        environment.system = m_system.get();
        environment.listener = &m_listener;
        environment.token = std::make_shared<CPrinterToken>(m_tokenName, ports);
        environment.printerName = kVirtual;
        environment.printLockName = m_lockName;
        environment.ghostscript = GhostscriptLocation{nullptr, nullptr, Native(L"" TAMO_GS_STANDIN)};
        environment.timeouts.tokenWaitMs = 400;
        environment.timeouts.tokenPollMs = 50;
        environment.timeouts.startDocWaitMs = 400;
        environment.timeouts.spoolIdleMs = 400;
        environment.timeouts.pollMs = 10;
        environment.timeouts.defaultPrinterAttempts = 3;
        environment.timeouts.defaultPrinterIntervalMs = 10;
        return environment;
    }

    static ConvRequest Request()
    {
        return ConvRequest{L"C:\\sheets\\marks.xls", kImageJpeg, 0, 0, 0, nullptr};
    }

    // Tries the mutex without waiting. Only WAIT_OBJECT_0 counts as free, so a lock left behind by
    // a thread that ended while holding it (WAIT_ABANDONED) is reported as not free. A mutex can
    // be taken again by its owner, so the answer holds only for locks taken by other threads.
    bool PrintLockIsFree() const
    {
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, m_lockName.c_str());
        const bool free = ::WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
        if (free)
            ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
        return free;
    }

    TempFolder m_spool;
    CPrintNotifyListener m_listener;
    // Declared after m_listener and so destroyed before it: its destructor joins Play, which may
    // still be calling the listener.
    std::unique_ptr<ScriptedPrintSystem> m_system;
    std::wstring m_tokenName = Unique(L"tamo_print_token_");
    std::wstring m_lockName = Unique(L"tamo_print_lock_");
};

TEST_F(PrintConverter, PrintedPagesBecomePageImagesAndTheUsersPrinterComesBackAtJobStart)
{
    // Kept outside the converter's block, because the files must be checked once more after the
    // converter is destroyed.
    std::vector<std::wstring> paths;
    {
        CConvPrintThread converter(Request(), Environment());
        bool finished = false;
        converter.setFinishCallback([&] { finished = true; });
        const ConversionLog log = RunToEnd(converter);
        // The whole list is compared, so an extra, missing or misplaced report fails too. The two
        // pages give one progress report each, both before "complete".
        EXPECT_EQ(log.reports, (std::vector<std::string>{"printing", "converting", "progress 0 0",
                                                         "progress 1 0", "complete"}));
        EXPECT_TRUE(finished);
        ASSERT_EQ(converter.GetPageCount(), 2);
        for (LONG index = 0; index < 2; ++index) {
            std::wstring path, title;
            PageSize size;
            ASSERT_TRUE(converter.GetPageInfo(index, path, title, size));
            // Titles count from 1 while indexes count from 0, so index 0 is "Page 1".
            EXPECT_EQ(title, L"Page " + std::to_wstring(index + 1));
            EXPECT_TRUE(FileExists(path));
            EXPECT_LT(size.width, size.height);
            paths.push_back(path);
        }
        std::wstring path, title;
        PageSize size;
        // With two pages, index 2 is the first one past the end.
        EXPECT_FALSE(converter.GetPageInfo(2, path, title, size));
    }
    // The default printer is checked at three moments: the virtual one while the shell prints, the
    // user's own straight after the start message, and the user's own still at the end.
    EXPECT_EQ(m_system->m_defaultWhilePrinting, kVirtual);
    EXPECT_EQ(m_system->m_defaultAfterStart, kUsersPrinter);
    EXPECT_EQ(m_system->Default(), kUsersPrinter);
    EXPECT_FALSE(FileExists(m_system->spoolFile));
    for (const std::wstring& path : paths)
        EXPECT_FALSE(FileExists(path)) << "page files go with the converter";
    EXPECT_TRUE(PrintLockIsFree());
}

// The page itself is portrait in each case, so only the orientation comment in the spool file can
// make the picture wide.
TEST_F(PrintConverter, LandscapeJobsTurnTheirPortraitPages)
{
    struct Case {
        const char* header;
        bool turned;
    };
    const Case cases[] = {
        {"", false},
        {"%%Orientation: Landscape\n", true},
        {"%%Orientation: Portrait\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        std::string pdf = MakePdf({{612, 792}});
        // Puts the comment right after the first line, so the file still begins with its PDF
        // signature. An empty header leaves the file unchanged.
        pdf.insert(pdf.find('\n') + 1, c.header);
        // Must come before spoolBytes is set, since Reset puts the default two-page document back.
        Reset();
        m_system->spoolBytes = pdf;
        CConvPrintThread converter(Request(), Environment());
        ASSERT_TRUE(RunToEnd(converter).Completed());
        std::wstring path, title;
        PageSize size;
        ASSERT_TRUE(converter.GetPageInfo(0, path, title, size));
        EXPECT_EQ(size.width > size.height, c.turned);
        // The size the converter reports and the size of the picture on disk are checked
        // separately, so turning only one of them fails.
        EXPECT_EQ(test::PictureSize(path).cx > test::PictureSize(path).cy, c.turned);
    }
}

TEST_F(PrintConverter, FailuresAreReportedAndLeaveNothingBehind)
{
    struct Case {
        const char* name;
        Printing printing;
        bool defaultReadable;
        DWORD shellError;
        int ports;
        std::string spool;
        HRESULT code;
        // Only the beginning of the expected text.
        std::wstring textStart;
    };
    const std::string onePage = MakePdf({{612, 792}});
    // Each row departs from a working job in one respect. Three different causes (no start,
    // silence after the start, no ports) end with the same timeout code and text.
    const Case cases[] = {
        {"application never prints", Printing::NeverStarts, true, 0, 1, onePage,
         CConvPrintThread::kPrintTimeout, ResourceText(IDS_PRINT_TIMEOUT)},
        {"hook falls silent", Printing::GoesSilent, true, 0, 1, onePage, CConvPrintThread::kPrintTimeout,
         ResourceText(IDS_PRINT_TIMEOUT)},
        {"shell cannot print", Printing::Complete, true, ERROR_NO_ASSOCIATION, 1, onePage, E_ABORT,
         ResourceText(IDS_SHELL_PRINT_FAILED)},
        {"default printer unreadable", Printing::Complete, false, 0, 1, onePage,
         CConvPrintThread::kGeneralFailure, L"Failed to get default printer"},
        {"printer without ports", Printing::Complete, true, 0, 0, onePage, CConvPrintThread::kPrintTimeout,
         ResourceText(IDS_PRINT_TIMEOUT)},
        {"spool file unreadable", Printing::Complete, true, 0, 1, "%PDF-1.4\ntruncated",
         CConvPrintThread::kRenderFailed, ResourceText(IDS_GHOSTSCRIPT_FAILED)},
        {"spool file without pages", Printing::Complete, true, 0, 1, MakePdf({}),
         CConvPrintThread::kRenderFailed, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        m_system->printing = c.printing;
        m_system->m_defaultReadable = c.defaultReadable;
        m_system->m_shellError = c.shellError;
        m_system->spoolBytes = c.spool;
        {
            CConvPrintThread converter(Request(), Environment(c.ports));
            const ConversionLog log = RunToEnd(converter);
            ASSERT_TRUE(log.Failed());
            EXPECT_EQ(log.errorCode, c.code);
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. The empty prefix in the last row accepts any text.
            EXPECT_EQ(log.errorText.rfind(c.textStart, 0), 0u)
                << std::string(log.errorText.begin(), log.errorText.end());
            EXPECT_EQ(converter.GetPageCount(), 0);
        }
        EXPECT_EQ(m_system->Default(), kUsersPrinter);
        // A job that never ended never named its spool file.
        if (c.printing != Printing::GoesSilent) {
            // With NeverStarts or a shell error the file was never written, so this check says
            // something only where Play got as far as writing it. A silent job's file is deleted
            // by hand below, so the next case starts without it.
            EXPECT_FALSE(FileExists(m_system->spoolFile));
        }
        // All rows use the same lock name, so a failure that kept the lock would also stop the
        // rows after it.
        EXPECT_TRUE(PrintLockIsFree());
        ::DeleteFileW(m_system->spoolFile.c_str());
    }
}

// A spool file that keeps the interpreter busy without end (PostScript a
// document passed through): the run ends at the interpreter's time limit
// with the rendering failure, or on Cancel without a report, and gives the
// interpreter back to the next conversion either way.
TEST_F(PrintConverter, AnEndlessSpoolFileEndsAtTheRenderingLimitOrOnCancel)
{
    // In PostScript "{} loop" repeats an empty procedure until something exits it, and nothing
    // does, so showpage is never reached.
    const std::string endless = "%!PS-Adobe-3.0\n%%Pages: 1\n%%Page: 1 1\n{} loop\nshowpage\n%%EOF\n";
    {
        m_system->spoolBytes = endless;
        PrintEnvironment environment = Environment();
        environment.ghostscript.timeLimitMs = 300;
        CConvPrintThread converter(Request(), environment);
        const ConversionLog log = RunToEnd(converter);
        ASSERT_TRUE(log.Failed());
        EXPECT_EQ(log.errorCode, CConvPrintThread::kRenderFailed);
        EXPECT_NE(log.errorText.find(L"too long"), std::wstring::npos)
            << std::string(log.errorText.begin(), log.errorText.end());
        EXPECT_EQ(converter.GetPageCount(), 0);
    }
    EXPECT_FALSE(FileExists(m_system->spoolFile));
    EXPECT_TRUE(PrintLockIsFree());

    Reset();
    m_system->spoolBytes = endless;
    {
        // The callbacks hold references to this list, so it is declared before the converter and
        // outlives it. It is read only after Wait has confirmed the end.
        std::vector<std::string> reports;
        HANDLE converting = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(converting);
        // The server's own limit: only Cancel can end the run in the test's time.
        CConvPrintThread converter(Request(), Environment());
        converter.BindCallbacks({[&] { reports.push_back("printing"); },
                                 [&] {
                                     reports.push_back("converting");
                                     ::SetEvent(converting);
                                 },
                                 [&](LONG, LONG) { reports.push_back("progress"); },
                                 [&] { reports.push_back("complete"); },
                                 [&](HRESULT, const wchar_t*) { reports.push_back("error"); }});
        ASSERT_TRUE(converter.Start());
        // Cancel is meant to hit the interpreter, not the wait for the print job, so the test
        // first waits for the "converting" report.
        const DWORD reached = ::WaitForSingleObject(converting, 20000);
        ::CloseHandle(converting);
        ASSERT_EQ(reached, static_cast<DWORD>(WAIT_OBJECT_0));
        converter.Cancel();
        ASSERT_EQ(converter.Wait(10000), static_cast<DWORD>(WAIT_OBJECT_0)) << "Cancel stops the interpreter";
        // Neither "error" nor "complete" may follow a cancel.
        EXPECT_EQ(reports, (std::vector<std::string>{"printing", "converting"}));
        EXPECT_EQ(converter.GetPageCount(), 0);
    }
    EXPECT_FALSE(FileExists(m_system->spoolFile));
    EXPECT_TRUE(PrintLockIsFree());

    Reset();
    CConvPrintThread next(Request(), Environment());
    EXPECT_TRUE(RunToEnd(next).Completed()) << "the next conversion gets the interpreter";
    EXPECT_EQ(next.GetPageCount(), 2);
}

TEST_F(PrintConverter, CancelWhileWaitingForTheTokenEndsWithoutAReport)
{
    // A second holder of the same name takes the only token, and held keeps it until the test
    // ends, so the converter cannot get one.
    CPrinterToken other(m_tokenName, 1);
    auto held = other.Acquire(0);
    ASSERT_TRUE(held);
    PrintEnvironment environment = Environment();
    // Far longer than the 5 s the loop below allows, so an end within that time can come only from
    // Cancel, not from the token's timeout.
    environment.timeouts.tokenWaitMs = 20000;
    CConvPrintThread converter(Request(), environment);
    std::vector<std::string> reports;
    converter.BindCallbacks({[&] { reports.push_back("printing"); }, [&] { reports.push_back("converting"); },
                             [&](LONG, LONG) { reports.push_back("progress"); },
                             [&] { reports.push_back("complete"); },
                             [&](HRESULT, const wchar_t*) { reports.push_back("error"); }});
    // The short sleep that follows gives the converter time to reach its wait for the token before
    // it is cancelled.
    ASSERT_TRUE(converter.Start());
    ::Sleep(100);
    converter.Cancel();
    const ULONGLONG start = ::GetTickCount64();
    while (converter.IsRunning() && ::GetTickCount64() - start < 5000)
        ::Sleep(10);
    EXPECT_FALSE(converter.IsRunning());
    EXPECT_TRUE(reports.empty());
    // Still empty because ShellPrint never ran: nothing was printed without a token.
    EXPECT_EQ(m_system->m_defaultWhilePrinting, L"");
}

// Another process of this user (another server, or any program) holds the
// print lock: a conversion waits only so long, and Cancel ends the wait.
TEST_F(PrintConverter, APrintLockHeldByAnotherProcessEndsInTimeOrOnCancel)
{
    const std::wstring heldName = Unique(L"tamo_lock_held_");
    const std::wstring releaseName = Unique(L"tamo_lock_release_");
    // Both events exist before the helper starts, so it can find them by name. It signals the
    // first when it has the lock and keeps the lock until the second is set.
    HANDLE held = ::CreateEventW(nullptr, TRUE, FALSE, heldName.c_str());
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    ASSERT_TRUE(held && release);
    std::wstring command = L"\"" + Native(L"" TAMO_TOKEN_HOLDER) + L"\" lock " + m_lockName + L" " +
                           heldName + L" " + releaseName;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION squatter = {};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &squatter));
    // Without this wait the converter could take the lock before the helper does.
    ASSERT_EQ(::WaitForSingleObject(held, 20000), WAIT_OBJECT_0);
    {
        PrintEnvironment environment = Environment();
        environment.timeouts.lockWaitMs = 300;
        CConvPrintThread converter(Request(), environment);
        const ConversionLog log = RunToEnd(converter, 20000);
        ASSERT_TRUE(log.Failed());
        EXPECT_EQ(log.errorCode, CConvPrintThread::kPrintTimeout);
        // Other timeouts share this error code, so the text has to show that it was the lock that
        // stayed taken.
        EXPECT_NE(log.errorText.find(L"print lock"), std::wstring::npos)
            << std::string(log.errorText.begin(), log.errorText.end());
        EXPECT_EQ(m_system->m_defaultWhilePrinting, L"") << "nothing was printed";
    }
    {
        PrintEnvironment environment = Environment();
        // Two minutes against the 10 s wait below: only Cancel can end this conversion in time.
        environment.timeouts.lockWaitMs = 120000;
        CConvPrintThread converter(Request(), environment);
        std::vector<std::string> reports;
        converter.BindCallbacks(
            {[&] { reports.push_back("printing"); }, [&] { reports.push_back("converting"); },
             [&](LONG, LONG) { reports.push_back("progress"); }, [&] { reports.push_back("complete"); },
             [&](HRESULT, const wchar_t*) { reports.push_back("error"); }});
        ASSERT_TRUE(converter.Start());
        ::Sleep(200);
        converter.Cancel();
        EXPECT_EQ(converter.Wait(10000), static_cast<DWORD>(WAIT_OBJECT_0)) << "Cancel ends the wait";
        EXPECT_TRUE(reports.empty());
    }
    ::SetEvent(release);
    // The helper must be gone before the lock is tested, or its hold could still be seen.
    EXPECT_EQ(::WaitForSingleObject(squatter.hProcess, 20000), WAIT_OBJECT_0);
    ::CloseHandle(squatter.hThread);
    ::CloseHandle(squatter.hProcess);
    ::CloseHandle(held);
    ::CloseHandle(release);
    EXPECT_TRUE(PrintLockIsFree());
}

// A token made first at a count of zero: each conversion fails in its time
// and says why, and one made by another user is refused at once.
TEST_F(PrintConverter, ASquattedPrinterTokenFailsWithItsReason)
{
    // Made by this user, with an access list of its own.
    PSECURITY_DESCRIPTOR own = nullptr;
    // The descriptor grants everyone full access and names no owner, so the semaphore gets this
    // process's default owner. It is then the count, not the access or the owner, that makes the
    // conversion fail.
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                                       &own, nullptr));
    SECURITY_ATTRIBUTES ownAttributes{sizeof(ownAttributes), own, FALSE};
    // With a count of 0 that nobody raises, no wait on it can succeed. Creating a semaphore under
    // a name that exists opens the existing one and ignores the new counts, so the converter's own
    // count of 1 has no effect.
    HANDLE squatted = ::CreateSemaphoreW(&ownAttributes, 0, 1, m_tokenName.c_str());
    ::LocalFree(own);
    ASSERT_TRUE(squatted);
    {
        PrintEnvironment environment = Environment();
        environment.timeouts.tokenWaitMs = 300;
        CConvPrintThread converter(Request(), environment);
        const ConversionLog log = RunToEnd(converter, 20000);
        ASSERT_TRUE(log.Failed());
        EXPECT_EQ(log.errorCode, CConvPrintThread::kPrintTimeout);
        EXPECT_NE(log.errorText.find(L"stayed taken"), std::wstring::npos)
            << std::string(log.errorText.begin(), log.errorText.end());
    }
    ::CloseHandle(squatted);

    // Owned by the Users group, as another user's object would be (not by
    // this user, SYSTEM, administrators or the local service account).
    PSECURITY_DESCRIPTOR foreign = nullptr;
    // Everyone still has full access here, so the object can be opened and the owner is the only
    // ground for refusing it.
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BUD:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                                       &foreign, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), foreign, FALSE};
    const std::wstring foreignName = Unique(L"tamo_token_foreign_");
    squatted = ::CreateSemaphoreW(&attributes, 0, 1, foreignName.c_str());
    ::LocalFree(foreign);
    ASSERT_TRUE(squatted);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR read = nullptr;
    // The owner is read back from the object, because the rest proves something only if the system
    // really kept the requested one.
    ASSERT_EQ(::GetSecurityInfo(squatted, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                nullptr, nullptr, &read),
              static_cast<DWORD>(ERROR_SUCCESS));
    // owner points into the descriptor in read, so it has to be judged before that memory is
    // freed.
    const bool ownerTaken = !IsTrustedPrintObjectOwner(owner);
    ::LocalFree(read);
    if (ownerTaken) {
        PrintEnvironment environment = Environment();
        environment.token = std::make_shared<CPrinterToken>(foreignName, 1);
        EXPECT_FALSE(environment.token->IsAvailable());
        CConvPrintThread converter(Request(), environment);
        const ConversionLog log = RunToEnd(converter, 20000);
        ASSERT_TRUE(log.Failed());
        // A general failure, not the timeout that the exhausted token gave above: waiting longer
        // would not change the owner.
        EXPECT_EQ(log.errorCode, CConvPrintThread::kGeneralFailure);
        EXPECT_NE(log.errorText.find(L"another user"), std::wstring::npos);
    } else {
        ADD_FAILURE() << "the system did not keep the foreign owner";
    }
    ::CloseHandle(squatted);
}

// The print step runs hidden: an application still there after the job is
// ended by the converter, after its grace time.
TEST_F(PrintConverter, AHiddenPrintApplicationThatStaysIsEnded)
{
    const std::wstring heldName = Unique(L"tamo_app_held_");
    const std::wstring releaseName = Unique(L"tamo_app_release_");
    HANDLE held = ::CreateEventW(nullptr, TRUE, FALSE, heldName.c_str());
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    ASSERT_TRUE(held && release);
    // The helper takes a lock name of its own, so it does not block the converter's print lock. It
    // then waits for release, which is set only after the checks, so it cannot have ended by
    // itself before them.
    m_system->applicationCommand = L"\"" + Native(L"" TAMO_TOKEN_HOLDER) + L"\" lock " +
                                   Unique(L"tamo_app_lock_") + L" " + heldName + L" " + releaseName;
    PrintEnvironment environment = Environment();
    environment.timeouts.printVerbExitMs = 300;
    {
        // The block destroys the converter first, so the application has to be gone by then at the
        // latest.
        CConvPrintThread converter(Request(), environment);
        EXPECT_TRUE(RunToEnd(converter, 20000).Completed());
    }
    ASSERT_TRUE(m_system->applicationProcess);
    EXPECT_EQ(::WaitForSingleObject(m_system->applicationProcess, 0), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the application was left running";
    DWORD code = 0;
    ::GetExitCodeProcess(m_system->applicationProcess, &code);
    // The helper was never released, so this exit code must have come from whoever ended it.
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_TIMEOUT));
    ::SetEvent(release);
    ::CloseHandle(m_system->applicationProcess);
    ::CloseHandle(held);
    ::CloseHandle(release);
}

TEST(PrintNamedObjects, OnlyTrustedOwnersAreAccepted)
{
    const std::pair<WELL_KNOWN_SID_TYPE, bool> cases[] = {
        {WinLocalSystemSid, true},  {WinBuiltinAdministratorsSid, true}, {WinLocalServiceSid, true},
        {WinWorldSid, false},       {WinBuiltinUsersSid, false},         {WinAuthenticatedUserSid, false},
        {WinInteractiveSid, false}, {WinNetworkServiceSid, false},
    };
    for (const auto& [type, trusted] : cases) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        // Goes in as the room in sid and comes back as the length used, so it is set anew for each
        // account.
        DWORD size = sizeof(sid);
        ASSERT_TRUE(::CreateWellKnownSid(type, nullptr, sid, &size));
        EXPECT_EQ(IsTrustedPrintObjectOwner(sid), trusted) << static_cast<int>(type);
    }
    // The objects this process makes carry the explicit list, not the default.
    const NamedObject made = CreatePrintMutex(Unique(L"tamo_print_acl_"));
    ASSERT_TRUE(made.handle);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR read = nullptr;
    ASSERT_EQ(::GetSecurityInfo(made.handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &read),
              static_cast<DWORD>(ERROR_SUCCESS));
    // An object with a null access list is open to everyone, so a missing list must fail here.
    ASSERT_TRUE(dacl);
    // The exact number of entries; a change to the list CreatePrintMutex applies has to be made
    // here as well.
    EXPECT_EQ(dacl->AceCount, 4);
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &ace));
        // The SID is stored inside the entry, starting at SidStart, so the address of that field
        // is the SID itself.
        const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        BYTE world[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof(world);
        ASSERT_TRUE(::CreateWellKnownSid(WinWorldSid, nullptr, world, &size));
        EXPECT_FALSE(::EqualSid(sid, world)) << "nobody else may touch the lock";
    }
    ::LocalFree(read);
    ::CloseHandle(made.handle);
}

TEST(PrinterToken, CountsPortsAcrossHoldersOfTheName)
{
    const std::wstring name = Unique(L"tamo_token_ports_");
    // This object makes the semaphore with a count of 2. The second one asks for 5 under the same
    // name but gets the existing count, so the third Acquire below fails after its 50 ms.
    CPrinterToken first(name, 2);
    // A second server process finds the semaphore made and keeps its count.
    CPrinterToken second(name, 5);
    auto a = first.Acquire(0);
    auto b = second.Acquire(0);
    EXPECT_TRUE(a && b);
    EXPECT_FALSE(second.Acquire(50)) << "a third conversion waits";
    // The token came from first, yet second can take it next: the count belongs to the name, not
    // to the object.
    a.reset();
    EXPECT_TRUE(second.Acquire(0)) << "a released token is free again";

    // Windows refuses a semaphore with a maximum of 0, so a printer without ports is a case of its
    // own: never available, and Acquire gives nothing.
    CPrinterToken none(Unique(L"tamo_token_none_"), 0);
    EXPECT_FALSE(none.IsAvailable());
    EXPECT_FALSE(none.Acquire(0));
}

TEST(PrinterToken, PortListsCountTheirNamedPorts)
{
    // Empty pieces between commas do not count: ",VirtualPort,," has four pieces, of which one is
    // named. A space does not separate, so "VirtualPort 1" is a single port.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"", 0}, {L"VirtualPort", 1}, {L"VirtualPort,VirtualPort 1", 2}, {L",VirtualPort,,", 1}, {L",", 0},
    };
    for (const auto& [list, count] : cases)
        EXPECT_EQ(CountPorts(list), count) << list;
}

}  // namespace
}  // namespace tamo::convserver

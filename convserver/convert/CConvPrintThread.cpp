/*
 * Converts a document by having its own application print it to the virtual printer and rendering
 * the spool file that results. Convert obtains a printer token, PrintDocument brings the print job
 * under way, and RenderSpoolFile waits for the file and runs the interpreter, which calls Page for
 * each finished page. The listener's calls startDoc, procDoc, endDoc and abortDoc record the job's
 * state under m_lock, and the converter's thread polls that state in two waits. The print lock is
 * held just until the job has started, the token until the rendering is over. However Convert
 * ends, Run unregisters from the listener, restores the default printer and ends the print
 * process.
 */
#include "convserver/convert/CConvPrintThread.h"

#include <cstdio>
#include <exception>

#include "convserver/common/OrientationScan.h"
#include "convserver/convert/PrintNamedObjects.h"
#include "convserver/convert/ResourceText.h"
#include "convserver/convert/SpoolerPrintSystem.h"
#include "convserver/ghostscript/CGhostscript.h"
#include "convserver/ghostscript/CGsSettings.h"
#include "convserver/package/PackageSetup.h"
#include "convserver/resource/ServerResources.h"
#include "convserver/server/EventLog.h"
#include "convserver/server/VirtualPrinterSetup.h"
#include "convserver/threads/CallerImpersonation.h"
#include "convserver/threads/ErrorText.h"

namespace tamo::convserver {

namespace {

// Gives the folder without its last separator, or an empty string for a bare file name.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Releases and closes the print lock on every way out.
class NamedMutexHold {
public:
    // Takes over a mutex the calling thread already owns. It has to be destroyed on that same
    // thread, because Windows lets only the owner release a mutex.
    explicit NamedMutexHold(HANDLE mutex) : m_mutex(mutex) {}
    ~NamedMutexHold()
    {
        ::ReleaseMutex(m_mutex);
        ::CloseHandle(m_mutex);
    }
    // A copy would release the mutex and close its handle a second time.
    NamedMutexHold(const NamedMutexHold&) = delete;
    NamedMutexHold& operator=(const NamedMutexHold&) = delete;

private:
    HANDLE m_mutex;
};

constexpr wchar_t kTokenOfAnotherUser[] =
    L"The printer token was made by another user; print conversions are refused until it is gone.";
constexpr wchar_t kTokenStayedTaken[] =
    L"Every port of the virtual printer stayed taken by other conversions or another process.";
constexpr wchar_t kLockOfAnotherUser[] = L"It was made by another user.";
constexpr wchar_t kLockStayedTaken[] = L"Another process held the print lock all the while.";

std::mutex& TokenLock()
{
    // Guards the shared token in DefaultPrintEnvironment, which conversions may ask for at the
    // same time.
    static std::mutex lock;
    return lock;
}

}  // namespace

PrintEnvironment DefaultPrintEnvironment()
{
    // Static because the environments carry a plain pointer to it and may outlast this call.
    static SpoolerPrintSystem spooler;
    // Shared ownership lets a conversion go on using the token it was given after a newer one has
    // taken its place here.
    static std::shared_ptr<CPrinterToken> token;
    PrintEnvironment environment;
    environment.system = &spooler;
    environment.listener = &CPrintNotifyListener::Instance();
    environment.printerName = kVirtualPrinterName;
    environment.ghostscript = DefaultGhostscriptLocation();
    {
        std::lock_guard hold(TokenLock());
        // Made again while unavailable: the printer may have been installed
        // since.
        if (!token || !token->IsAvailable())
            token =
                std::make_shared<CPrinterToken>(kPrinterTokenName, spooler.PortCount(kVirtualPrinterName));
        environment.token = token;
    }
    return environment;
}

// m_defaultPrinter is built from m_env, so m_env has to stay declared before it in the class; the
// parameter itself has been moved from by then.
CConvPrintThread::CConvPrintThread(ConvRequest request, PrintEnvironment environment, IPageImageSaver& saver)
    : CConvThread(std::move(request)),
      m_env(std::move(environment)),
      m_saver(saver),
      m_defaultPrinter(*m_env.system)
{
    m_target = {Request().width, Request().height, Request().imageType, Request().maxImageBytes};
}

CConvPrintThread::~CConvPrintThread()
{
    Cancel();
    // Joined before the files are deleted, since the thread still adds pages and may be reading
    // the spool file.
    Join();
    // Catches a spool file whose endDoc arrived after the waits had already given up on the job.
    DropSpoolFile();
    m_pages.DeleteFiles();
}

LONG CConvPrintThread::GetPageCount() const
{
    return m_pages.Count();
}

bool CConvPrintThread::GetPageInfo(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const
{
    return m_pages.Get(index, path, title, size);
}

void CConvPrintThread::startDoc()
{
    ::OutputDebugStringW(L"startDoc");
    {
        std::lock_guard hold(m_lock);
        // Ends the wait in WaitPrintDone. The lock is let go before the printer is restored, so
        // the other notifications and the converter's thread are not held up by it.
        m_started = true;
    }
    // The spooler has the job: the user's own prints go to their printer
    // again from here on.
    m_defaultPrinter.Restore();
}

void CConvPrintThread::procDoc(LONG)
{
    ::OutputDebugStringW(L"procDoc");
    std::lock_guard hold(m_lock);
    // Only silence counts towards the time limit in WaitForEndDoc, so a long document may spool
    // for as long as it keeps making progress.
    m_idleMs = 0;
}

void CConvPrintThread::endDoc(const std::wstring& spoolFilePath)
{
    ::OutputDebugStringW((L"endDoc " + spoolFilePath).c_str());
    std::lock_guard hold(m_lock);
    // The flag and the path are set under one hold of the lock: whoever sees the job ended also
    // finds its file.
    m_ended = true;
    m_idleMs = 0;
    m_spoolFile = spoolFilePath;
}

void CConvPrintThread::abortDoc()
{
    // Runs under the listener's lock: nothing here may call the listener.
    std::lock_guard hold(m_lock);
    m_aborted = true;
}

void CConvPrintThread::setFinishCallback(std::function<void()> callback)
{
    std::lock_guard hold(m_lock);
    // Run takes the callback out at its end and calls it once; one set after that is not called.
    m_finish = std::move(callback);
}

LONG CConvPrintThread::Run()
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
        // Created inside the try block because it may throw, and before Convert because Page takes
        // its file names from it.
        m_folder = std::make_unique<PageFolder>(Request().caller.get());
        Convert();
    } catch (const std::exception& error) {
        SetConvError(kRenderFailed, AnsiText(error.what()));
        ReportConvError();
    } catch (...) {
        SetConvError(kRenderFailed, L"unknown exception");
        ReportConvError();
    }
    // Must be called without m_lock: abortDoc takes m_lock while the listener's lock is held, so
    // the opposite order could deadlock.
    m_env.listener->Unregister(this);
    m_defaultPrinter.Restore();
    EndPrintProcess();
    // S_FALSE, for a thread already initialised, counts as success and needs its CoUninitialize
    // too.
    if (SUCCEEDED(com))
        CoUninitialize();
    std::function<void()> finish;
    {
        std::lock_guard hold(m_lock);
        // Moved out under the lock but called without it, so that the callback may call back into
        // the converter.
        finish.swap(m_finish);
    }
    if (finish)
        finish();
    // Failure codes are negative as HRESULTs; a run that stored no error returns 0.
    return ErrorCode() < 0 ? 1 : 0;
}

void CConvPrintThread::Convert()
{
    const PrintTimeouts& timeouts = m_env.timeouts;
    std::unique_ptr<CPrinterToken::Holder> token;
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        if (IsCancelled())
            return;
        // Waiting cannot help against a token that belongs to another user, so this ends at once
        // and not at the time limit.
        if (m_env.token && m_env.token->Error() == ERROR_ACCESS_DENIED) {
            ReportServerEvent(L"The printer token was made by another user", kEventGeneralFailure,
                              EventType::Error);
            SetConvError(kGeneralFailure, kTokenOfAnotherUser);
            ReportConvError();
            return;
        }
        const bool available = m_env.token && m_env.token->IsAvailable();
        if (available)
            token = m_env.token->Acquire(timeouts.tokenPollMs);
        // Looked at before the clock, so a token obtained in the last round still counts.
        if (token)
            break;
        if (::GetTickCount64() - start >= timeouts.tokenWaitMs) {
            ReportServerEvent(L"Get Printer Token Timeout", kEventTimeout, EventType::Error);
            SetConvError(kPrintTimeout, ResourceText(IDS_PRINT_TIMEOUT) + L" " + kTokenStayedTaken);
            ReportConvError();
            return;
        }
        // With a token available, Acquire is given the poll time to wait. Without one nothing in
        // the round waits, and the loop would spin.
        if (!available)
            ::Sleep(timeouts.tokenPollMs);
    }

    if (SUCCEEDED(PrintDocument())) {
        NotifyPrinting();
        if (SUCCEEDED(RenderSpoolFile())) {
            // An interpreter run can finish without an error and still deliver no page; that must
            // not pass for a complete document.
            if (ErrorCode() == S_OK && GetPageCount() == 0)
                SetConvError(kRenderFailed, L"The printed document has no pages.");
            // Asked in addition to the result, because RenderSpoolFile returns S_OK after a failed
            // rendering too and leaves the failure in ErrorCode.
            if (ErrorCode() == S_OK) {
                NotifyComplete();
                return;
            }
        }
    }
    // Cancelling stores nothing and is not reported.
    if (ErrorCode() < 0)
        ReportConvError();
}

// Carries one document from the print lock to the start of its spool job. The lock covers the
// stretch in which the default printer is switched and this converter is the listener's waiting
// job, since neither can serve two documents at a time.
HRESULT CConvPrintThread::PrintDocument()
{
    const NamedObject lock = CreatePrintMutex(m_env.printLockName);
    if (!lock.handle) {
        std::wstring text = ResourceText(IDS_PRINT_LOCK_FAILED);
        if (lock.error == ERROR_ACCESS_DENIED)
            text += std::wstring(L" ") + kLockOfAnotherUser;
        return SetConvError(kGeneralFailure, text);
    }
    switch (WaitForPrintLock(lock.handle)) {
        case LockWait::Taken:
            break;
        case LockWait::Cancelled:
            ::CloseHandle(lock.handle);
            // The mutex was not obtained here, so its handle is closed without a release;
            // NamedMutexHold is built once it is owned.
            return E_FAIL;
        case LockWait::TimedOut:
            ::CloseHandle(lock.handle);
            ReportServerEvent(L"Print Lock Timeout", kEventTimeout, EventType::Error);
            return SetConvError(kPrintTimeout, ResourceText(IDS_PRINT_TIMEOUT) + L" " + kLockStayedTaken);
    }
    // Let go when this method returns, which on success is right after startDoc. Another
    // conversion can then print while this one is still spooling or rendering.
    NamedMutexHold hold(lock.handle);

    // Registered before the shell is asked to print, so that an early startDoc is not missed.
    const HRESULT registered = m_env.listener->RegisterWaitingJob(this);
    if (FAILED(registered))
        return SetConvError(registered, ResourceText(IDS_PRINT_JOB_BUSY));
    // The wait for the lock may have been long; a cancel is noticed here, before the user's
    // default printer is touched.
    if (IsCancelled())
        return E_FAIL;

    switch (m_defaultPrinter.Switch(m_env.printerName, m_env.timeouts.defaultPrinterAttempts,
                                    m_env.timeouts.defaultPrinterIntervalMs)) {
        case DefaultPrinterSwitch::Result::Switched:
            break;
        case DefaultPrinterSwitch::Result::DefaultUnreadable:
            m_defaultPrinter.Restore();
            return SetConvError(kGeneralFailure, L"Failed to get default printer");
        case DefaultPrinterSwitch::Result::NotSwitched:
            m_defaultPrinter.Restore();
            return SetConvError(kGeneralFailure, L"Failed to set default printer");
    }

    ::OutputDebugStringW(L"shell printing...");
    const DWORD shellError = ShellPrint();
    if (shellError != 0) {
        m_defaultPrinter.Restore();
        wchar_t text[64] = {};
        swprintf(text, 64, L"ShellExecuteEx Failed:%lu", static_cast<unsigned long>(shellError));
        ReportServerEvent(text, kEventGeneralFailure, EventType::Error);
        return SetConvError(E_ABORT, ResourceText(IDS_SHELL_PRINT_FAILED));
    }

    ::OutputDebugStringW(L"wait for print notify...");
    // The wait is for the start of the job only; RenderSpoolFile waits for its end, after the
    // print lock has been released.
    const HRESULT waited = WaitPrintDone();
    // Given back by startDoc already, unless the job never started.
    m_defaultPrinter.Restore();
    if (FAILED(waited))
        return waited;
    ::OutputDebugStringW(L"got notification");
    return S_OK;
}

CConvPrintThread::LockWait CConvPrintThread::WaitForPrintLock(HANDLE mutex)
{
    // Any local process may hold the lock: the wait is bounded and ends on
    // Cancel. An owner that died leaves the lock abandoned, and ours.
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        // Waits in slices of the poll time, so a cancel is noticed after one slice at the latest.
        const DWORD waited = ::WaitForSingleObject(mutex, m_env.timeouts.pollMs);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            return LockWait::Taken;
        if (IsCancelled())
            return LockWait::Cancelled;
        // A failed wait would fail again immediately in each round, so it ends the loop like the
        // time limit does.
        if (waited == WAIT_FAILED || ::GetTickCount64() - start >= m_env.timeouts.lockWaitMs)
            return LockWait::TimedOut;
    }
}

DWORD CConvPrintThread::ShellPrint()
{
    // The shell looks the document and its application up as the caller.
    // The process it starts gets the server's own account (the system gives
    // a new process its parent's), but the path leads to the file the
    // caller opened and the control object holds, which nobody can swap.
    CallerImpersonation asCaller(Request().caller.get());
    // Nothing is started without the caller's identity; the code is not zero and so takes
    // PrintDocument's error path.
    if (!asCaller.Acting())
        return ERROR_ACCESS_DENIED;
    return m_env.system->ShellPrint(Request().documentPath, &m_printProcess);
}

void CConvPrintThread::EndPrintProcess()
{
    // No process handle was obtained, for instance because the conversion ended before the shell
    // was asked.
    if (!m_printProcess)
        return;
    const ULONGLONG start = ::GetTickCount64();
    // Leaves as soon as the process has exited, or when the wait itself fails. This runs after the
    // rendering, so the application has had that whole time to quit by itself.
    while (::WaitForSingleObject(m_printProcess, m_env.timeouts.pollMs) == WAIT_TIMEOUT) {
        if (IsCancelled() || ::GetTickCount64() - start >= m_env.timeouts.printVerbExitMs) {
            // Started hidden by us: nobody else would ever see or end it.
            ReportServerEvent(L"The print application did not end; it was ended.", kEventTimeout,
                              EventType::Error);
            ::TerminateProcess(m_printProcess, ERROR_TIMEOUT);
            break;
        }
    }
    ::CloseHandle(m_printProcess);
    m_printProcess = nullptr;
}

// Has no failure to tell of. WaitPrintDone asks in each round and on true would store the code and
// text filled in here and end the wait.
bool CConvPrintThread::TakePrintFailure(HRESULT&, std::wstring&)
{
    return false;
}

HRESULT CConvPrintThread::WaitPrintDone()
{
    DWORD waitedMs = 0;
    for (;;) {
        {
            std::lock_guard hold(m_lock);
            // Looked at before m_aborted: a job that started and was aborted between two rounds
            // passes here, and WaitForEndDoc then finds the abort.
            if (m_started)
                return S_OK;
            if (m_aborted)
                return SetConvError(kRenderFailed, ResourceText(IDS_PRINT_ABORTED));
        }
        HRESULT printCode = S_OK;
        std::wstring printText;
        if (TakePrintFailure(printCode, printText)) {
            SetConvError(printCode, printText);
            return E_FAIL;
        }
        if (IsCancelled() || waitedMs >= m_env.timeouts.startDocWaitMs)
            break;
        ::Sleep(m_env.timeouts.pollMs);
        waitedMs += m_env.timeouts.pollMs;
    }
    if (ErrorCode() == S_OK) {
        ReportServerEvent(L"Print Timeout", kEventTimeout, EventType::Error);
        SetConvError(kPrintTimeout, ResourceText(IDS_PRINT_TIMEOUT));
    }
    return E_FAIL;
}

CConvPrintThread::WaitEnd CConvPrintThread::WaitForEndDoc()
{
    {
        std::lock_guard hold(m_lock);
        // The idle time starts afresh, so whatever passed before this wait does not count.
        m_idleMs = 0;
    }
    for (;;) {
        {
            std::lock_guard hold(m_lock);
            // Asked before m_ended, so a job reported as both aborted and ended is treated as
            // aborted and its file is not rendered.
            if (m_aborted)
                return WaitEnd::Aborted;
            if (m_ended)
                return WaitEnd::Done;
            // This loop adds to the idle time and procDoc sets it back to 0. With a poll of 100 ms
            // and a limit of 300 ms, three silent rounds are slept through and the fourth check
            // gives up.
            if (m_idleMs >= m_env.timeouts.spoolIdleMs)
                return WaitEnd::TimedOut;
            m_idleMs += m_env.timeouts.pollMs;
        }
        if (IsCancelled())
            return WaitEnd::Cancelled;
        ::Sleep(m_env.timeouts.pollMs);
    }
}

HRESULT CConvPrintThread::RenderSpoolFile()
{
    switch (WaitForEndDoc()) {
        case WaitEnd::Done:
            break;
        case WaitEnd::Cancelled:
            DropSpoolFile();
            return E_FAIL;
        case WaitEnd::TimedOut:
            DropSpoolFile();
            return SetConvError(kPrintTimeout, ResourceText(IDS_PRINT_TIMEOUT));
        case WaitEnd::Aborted:
            DropSpoolFile();
            return SetConvError(kRenderFailed, ResourceText(IDS_PRINT_ABORTED));
    }
    NotifyConverting();

    std::wstring spoolFile;
    {
        std::lock_guard hold(m_lock);
        spoolFile = m_spoolFile;
    }
    ::OutputDebugStringW(L"Read Orientation Info");
    // Read before the interpreter starts, because Page needs the rotation of the first page as
    // soon as that page arrives.
    OrientationInfo orientation = ReadOrientationInfo(std::filesystem::path(spoolFile));
    {
        std::lock_guard hold(m_lock);
        m_rotations = std::move(orientation.rotations);
        m_defaultRotation = orientation.defaultRotation;
    }
    try {
        RenderWithGhostscript(spoolFile);
    } catch (const std::exception& error) {
        StoreRenderFailure(AnsiText(error.what()));
    } catch (...) {
        StoreRenderFailure(L"unknown exception");
    }
    // Reached after a failed rendering as well, since both handlers above just store the failure.
    DropSpoolFile();
    // A cancelled run's pages are not the document: nothing is completed.
    return IsCancelled() ? E_FAIL : S_OK;
}

void CConvPrintThread::RenderWithGhostscript(const std::wstring& spoolFile)
{
    const std::string file = GsFileArgument(spoolFile);
    if (file.empty()) {
        StoreRenderFailure(ResourceText(IDS_GHOSTSCRIPT_FAILED));
        return;
    }
    // Held to the end of the method, so that one rendering at a time uses the interpreter in this
    // process.
    std::lock_guard run(GhostscriptMutex());
    ::OutputDebugStringW(L"Unpacking");
    // Unpacked and checked for this run only; a PackageError ends the
    // rendering with its text.
    std::unique_ptr<UnpackedPackage> package;
    std::wstring library = m_env.ghostscript.libraryPath;
    // A package takes precedence over the configured library path.
    if (m_env.ghostscript.package) {
        package = std::make_unique<UnpackedPackage>(m_env.ghostscript.module, *m_env.ghostscript.package);
        library = package->PathOf(GhostscriptLibraryEntry());
    }
    CGsSettings settings;
    settings.SetDisplayHandler(this);
    settings.SetResolution(kRenderDpi);
    const std::wstring folder = FolderOf(library);
    // For a library in C:\\gs this gives -IC:\\gs;C:\\gs\\fonts, so the interpreter looks for its
    // own files and fonts there.
    settings.AddArg(L"-I" + folder + L";" + folder + L"\\fonts");
    // Keeps fonts installed on the machine out of the rendering.
    settings.AddArg(L"-dNOPLATFONTS");
    // The file comes last: the interpreter works through its arguments in order, and the options
    // have to be in force before it opens the file.
    settings.AddAnsiArg(file);

    // A spool file may keep the interpreter busy without end, and every
    // other rendering waits for its lock meanwhile: the run is bounded as
    // the PDF converter's is, and Cancel stops it (Poll).
    StartClock(m_env.ghostscript.timeLimitMs);
    // The constructor carries out the whole run, Page calls included. Being declared after the
    // package, the interpreter is destroyed before it and so is done with the library file by
    // then.
    CGhostscript interpreter(settings, library);
    // A run stopped by the clock may also leave the interpreter not ready, so the time limit is
    // asked about first to give the real cause.
    if (TimedOut()) {
        StoreRenderFailure(kRenderTooLongText);
    } else if (!IsCancelled() && (!interpreter.IsLoaded() || !interpreter.IsReady())) {
        std::wstring text = ResourceText(IDS_GHOSTSCRIPT_FAILED);
        std::lock_guard hold(m_lock);
        if (!m_interpreterErrors.empty())
            text += L" " + AnsiText(m_interpreterErrors.c_str());
        StoreRenderFailure(text);
    }
    ::OutputDebugStringW(L"Done");
}

void CConvPrintThread::DropSpoolFile()
{
    std::lock_guard hold(m_lock);
    if (!m_spoolFile.empty())
        ::DeleteFileW(m_spoolFile.c_str());
    // With the path emptied, a further call does nothing, which the destructor relies on after a
    // normal run.
    m_spoolFile.clear();
    m_ended = false;
}

void CConvPrintThread::StoreRenderFailure(const std::wstring& text)
{
    // The first failure stays. Page stores a precise text and stops the run, and the general text
    // that follows from the stop must not replace it.
    if (ErrorCode() == S_OK)
        SetConvError(kRenderFailed, text);
}

// Runs on the converter's thread inside the interpreter's run. Returning -1 makes the interpreter
// stop; each such return except the one for a cancel stores its reason first.
int CConvPrintThread::Page(int, int)
{
    if (IsCancelled())
        return -1;
    {
        std::lock_guard hold(m_lock);
        m_idleMs = 0;
    }
    if (!CopyPage()) {
        StoreRenderFailure(L"A rendered page could not be copied.");
        return -1;
    }
    // Tested before the page is added, so kMaxPages pages are accepted and the next one ends the
    // conversion.
    if (GetPageCount() >= kMaxPages) {
        StoreRenderFailure(L"The document has too many pages.");
        return -1;
    }
    // Held while the copied picture is converted and saved, so that it cannot change meanwhile.
    std::lock_guard pageLock(PageLock());
    std::wstring path = m_folder->NextBaseName();
    PageSize size;
    std::wstring errorText;
    const HRESULT converted = ConvertPageImage(*PageBitmap(), m_target, path, size, errorText, m_saver);
    if (FAILED(converted)) {
        // A listed page without its file would be a hole in the board.
        ReportServerEvent(L"Image Converting Failed.", kEventGeneralFailure, EventType::Error);
        StoreRenderFailure(L"Image Converting Failed. " + errorText);
        return -1;
    }
    // Only this thread adds pages, so the next index stays the page's own.
    const size_t slot = static_cast<size_t>(m_pages.Count());
    int rotation = 0;
    {
        std::lock_guard hold(m_lock);
        // The rotations are matched to pages by position. With two entries, slots 0 and 1 use
        // their own and slot 2 onwards gets the default.
        rotation = slot < m_rotations.size() ? m_rotations[slot] : m_defaultRotation;
    }
    // Turned before the page is listed, so GetPageInfo does not hand out a file that is still to
    // be rewritten.
    if (rotation > 0)
        RotatePageImage(size, rotation, path, m_target, m_saver);
    // The total is passed as 0 because the pages arrive one by one and their number is not known
    // here.
    NotifyProgress(m_pages.Add(path, size), 0);
    return 0;
}

int CConvPrintThread::Poll()
{
    // A cancel takes effect at the interpreter's next poll; otherwise the base class decides
    // whether the run goes on.
    return IsCancelled() ? 1 : CGsDisplayHandler::Poll();
}

int CConvPrintThread::StdOut(const char* text, int length)
{
    // The text comes with a length and need not end in a null character, so it is copied into a
    // string first.
    if (text && length > 0)
        ::OutputDebugStringA(std::string(text, static_cast<size_t>(length)).c_str());
    return length;
}

int CConvPrintThread::StdErr(const char* text, int length)
{
    // Kept (bounded) for the failure text.
    constexpr size_t kMaxKeptErrorChars = 1024;
    if (text && length > 0) {
        std::lock_guard hold(m_lock);
        // The inner minimum keeps the unsigned subtraction from wrapping. With 1000 characters
        // kept, 100 new ones find room for 24, and later text is dropped.
        const size_t room = kMaxKeptErrorChars - std::min(kMaxKeptErrorChars, m_interpreterErrors.size());
        m_interpreterErrors.append(text, std::min(room, static_cast<size_t>(length)));
    }
    // The full length is returned even when text was cut, so that the interpreter does not take it
    // for a failed write.
    return length;
}

}  // namespace tamo::convserver

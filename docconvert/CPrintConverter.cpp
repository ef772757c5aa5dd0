/*
 * Prints a document through the shell and collects the page list that the printer side sends back
 * to a hidden window. OpenFile saves the default printer and switches to the virtual one; Convert
 * then creates the window, starts the print verb, pumps messages until a report is taken or time
 * runs out, and builds the page list. The window procedure finds its converter through a
 * process-wide table, whose lock also guards the key and process id that reports are checked
 * against. The destructor restores the printer and deletes the job folder, so pages stored there
 * last only as long as the converter.
 */
#include "docconvert/CPrintConverter.h"

#include <shellapi.h>
#include <bcrypt.h>
#include <shlwapi.h>
#include <winspool.h>

#include <cwchar>
#include <map>
#include <mutex>

#include "convserver/package/PackageError.h"
#include "convserver/package/PackageFolder.h"
#include "docconvert/core/DocConvertError.h"

namespace tamo::docconvert {
namespace {

constexpr DWORD kPollMs = 10;
constexpr wchar_t kJobFolderPrefix[] = L"dcv";
constexpr DWORD kMaxPrinterNameChars = 2048;

// The notify windows of the conversions running in the process.
struct NotifyWindows {
    std::mutex lock;
    std::map<HWND, CPrintConverter*> table;
};

// Allocated once and not freed, so that the table outlives static destruction and a late window
// message can still look itself up.
NotifyWindows& Windows()
{
    static auto* windows = new NotifyWindows();
    return *windows;
}

void RegisterNotifyWindowClass(HINSTANCE module)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &CPrintConverter::NotifyWndProc;
    windowClass.hInstance = module;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = kNotifyWindowClass;
    ::RegisterClassExW(&windowClass);  // already registered is fine
}

// The print verb inherits this process's environment: it is set for the one
// start only, and starts are taken one at a time.
std::mutex& EnvironmentLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

// 0 stands for "no key", and TakeReport refuses everything while the key is 0. A drawn 0 is
// therefore drawn again, and a returned 0 means that the generator failed.
ULONG_PTR NewReportKey()
{
    ULONG_PTR key = 0;
    while (key == 0) {
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&key), sizeof(key),
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return 0;
    }
    return key;
}

std::wstring Wide(const std::u16string& text)
{
    return std::wstring(text.begin(), text.end());
}

}  // namespace

CPrintConverter::CPrintConverter(HINSTANCE module) : m_module(module) {}

CPrintConverter::~CPrintConverter()
{
    ForgetWindow();
    if (m_printerSaved)
        ::SetDefaultPrinterW(m_savedPrinter.c_str());
    if (!m_jobFolder.empty())
        convserver::DeleteFolderTree(m_jobFolder);
}

HRESULT CPrintConverter::Fail(HRESULT code, std::wstring text)
{
    m_pages.SetError(code, std::move(text));
    return code;
}

HRESULT CPrintConverter::OpenFile(const wchar_t* path)
{
    if (!path)
        return E_INVALIDARG;
    // A second file keeps the printer saved by the first: by then the
    // virtual printer is the default.
    if (!m_printerSaved) {
        wchar_t name[kMaxPrinterNameChars];
        DWORD length = kMaxPrinterNameChars;
        if (!::GetDefaultPrinterW(name, &length))
            return Fail(E_ABORT, L"Failed to get default printer. " + SystemErrorText(::GetLastError()));
        m_savedPrinter = name;
        m_printerSaved = true;
    }
    // The older name is tried only when the newer one cannot be set. From here on the default
    // printer stays switched until the destructor runs, also when the file check below fails.
    if (!::SetDefaultPrinterW(kVirtualPrinter) && !::SetDefaultPrinterW(kOlderVirtualPrinter))
        return Fail(E_ABORT, L"Virtual Printer is not installed yet.");
    if (!::PathFileExistsW(path))
        return Fail(E_INVALIDARG, L"Specified file doesn't exist.");
    m_path = path;
    return S_OK;
}

HRESULT CPrintConverter::Convert(PageCallback callback, void* user)
{
    // Cleared because a converter may convert again: a leftover true would end the wait at once
    // and list the previous pages.
    m_done = false;
    m_com.Enter();  // a failure leaves verbs that need no COM working
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

    RegisterNotifyWindowClass(m_module);
    const HWND window = ::CreateWindowExW(0, kNotifyWindowClass, kNotifyWindowTitle, 0, 0, 0, 0, 0, nullptr,
                                          nullptr, m_module, nullptr);
    if (!window)
        return Fail(E_FAIL,
                    L"Failed to create virtual printer notify window. " + SystemErrorText(::GetLastError()));

    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof(execute);
    // SEE_MASK_NOCLOSEPROCESS asks for the process handle, which both the wait and the sender
    // check need.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"print";
    execute.lpFile = m_path.c_str();
    execute.lpParameters = L"";
    execute.nShow = SW_MINIMIZE;
    {
        // Entered with no sender yet: reports wait until the process is known.
        std::lock_guard<std::mutex> hold(Windows().lock);
        Windows().table[window] = this;
        m_window = window;
        m_printingProcessId = 0;
    }
    if (!StartPrinting(execute)) {
        const DWORD error = ::GetLastError();
        ForgetWindow();
        return Fail(E_FAIL, L"Failed to print document. " + SystemErrorText(error));
    }
    // The shell may succeed without giving a process; the id then stays 0 and TakeReport refuses
    // every report.
    if (execute.hProcess) {
        std::lock_guard<std::mutex> hold(Windows().lock);
        m_printingProcessId = ::GetProcessId(execute.hProcess);
    }
    WaitForReport(execute.hProcess);
    if (execute.hProcess)
        ::CloseHandle(execute.hProcess);
    ForgetWindow();

    // Without a report the result is still S_OK, with a page count of 0 and no callback. Printing
    // is over by now, so the callback's answer is not used.
    BuildPageList();
    if (callback) {
        for (int i = 1; i <= m_pages.pageCount; ++i)
            callback(user, i, m_pages.pageCount);
    }
    return S_OK;
}

bool CPrintConverter::StartPrinting(SHELLEXECUTEINFOW& execute)
{
    const ULONG_PTR key = NewReportKey();
    if (key == 0) {
        ::SetLastError(ERROR_INTERNAL_ERROR);
        return false;
    }
    if (m_jobFolder.empty()) {
        try {
            m_jobFolder = convserver::CreatePrivateTempFolder(kJobFolderPrefix);
        } catch (const convserver::PackageError&) {
            ::SetLastError(ERROR_CANNOT_MAKE);
            return false;
        }
    }
    {
        // Stored before the start, so that the key is in place by the time a report can come. Each
        // start has its own key, which also refuses a late report from an earlier conversion.
        std::lock_guard<std::mutex> hold(Windows().lock);
        m_reportKey = key;
    }
    // Two hexadecimal digits for each byte and the terminator: 17 characters in a 64-bit process.
    wchar_t text[2 * sizeof(ULONG_PTR) + 1];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%llx", static_cast<unsigned long long>(key));
    std::lock_guard<std::mutex> hold(EnvironmentLock());
    ::SetEnvironmentVariableW(kNotifyKeyVariable, text);
    ::SetEnvironmentVariableW(kOutputFolderVariable, m_jobFolder.c_str());
    const bool started = ::ShellExecuteExW(&execute);
    // Kept because clearing the variables may change the last error, which Convert reads after a
    // failed start.
    const DWORD error = ::GetLastError();
    ::SetEnvironmentVariableW(kNotifyKeyVariable, nullptr);
    ::SetEnvironmentVariableW(kOutputFolderVariable, nullptr);
    ::SetLastError(error);
    return started;
}

// Waits in two stages with steps of kPollMs: at most 12000 passes (120000 / 10) while the process
// runs, then at most 1000 (10000 / 10) once it has ended or reached its limit. A report ends
// either stage.
void CPrintConverter::WaitForReport(HANDLE process)
{
    bool ended = process == nullptr;
    DWORD runningMs = 0;
    DWORD budgetMs = kReportWaitMs;
    MSG message;
    while (!m_done && budgetMs > 0) {
        // PeekMessageW also delivers sent messages such as WM_COPYDATA, calling NotifyWndProc on
        // this thread even when it returns no posted message. That is how m_done gets set during
        // the loop.
        if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (!ended) {
            // Sent messages are delivered while we wait, too.
            const DWORD waited = ::MsgWaitForMultipleObjects(1, &process, FALSE, kPollMs, QS_SENDMESSAGE);
            // Waking for a message gives WAIT_OBJECT_0 + 1, which does not mean that the process
            // ended. A failed wait counts as the end, so that the loop moves on to the shorter
            // budget.
            if (waited == WAIT_OBJECT_0 || waited == WAIT_FAILED)
                ended = true;
            runningMs += kPollMs;
            if (runningMs >= kPrintingProcessLimitMs)
                ended = true;
        } else {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kPollMs, QS_SENDMESSAGE);
            budgetMs = budgetMs > kPollMs ? budgetMs - kPollMs : 0;
        }
    }
}

void CPrintConverter::ForgetWindow()
{
    HWND window = nullptr;
    {
        // The entry is removed under the lock, but the window is destroyed after it: DestroyWindow
        // calls NotifyWndProc, which takes this same non-recursive mutex for a report. Once
        // m_window is null, a further call does nothing.
        std::lock_guard<std::mutex> hold(Windows().lock);
        if (m_window) {
            Windows().table.erase(m_window);
            window = m_window;
            m_window = nullptr;
        }
    }
    if (window) {
        ::DestroyWindow(window);
        // The class names this module's procedure: it must not outlive an
        // unload. Fails harmlessly while another conversion's window exists.
        ::UnregisterClassW(kNotifyWindowClass, m_module);
    }
}

bool CPrintConverter::TakeReport(HWND sender, const COPYDATASTRUCT& data)
{
    DWORD senderProcess = 0;
    if (!sender || !::GetWindowThreadProcessId(sender, &senderProcess))
        return false;
    if (m_printingProcessId == 0 || senderProcess != m_printingProcessId)
        return false;
    // The sender window is the sender's own claim; the key is the proof. A
    // report with it is taken whatever was forged before (under that very
    // sender's name, too): forgeries are only ever refused.
    if (m_reportKey == 0 || data.dwData != m_reportKey)
        return false;
    if (data.cbData > kMaxNotifyBytes || (data.cbData > 0 && !data.lpData))
        return false;
    // m_report is replaced only when parsing succeeds; a malformed payload leaves m_done false and
    // the wait goes on.
    try {
        m_report = ParseNotifyPayload(static_cast<const std::uint8_t*>(data.lpData), data.cbData);
    } catch (const DocConvertError&) {
        return false;
    }
    m_done = true;
    return true;
}

LRESULT CALLBACK CPrintConverter::NotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        return 0;
    if (message != WM_COPYDATA)
        return ::DefWindowProcW(window, message, wParam, lParam);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data)
        return FALSE;
    // Held through TakeReport, so that ForgetWindow cannot drop the entry in the middle of a
    // report. The data is valid only during this message, so it is parsed before returning.
    std::lock_guard<std::mutex> hold(Windows().lock);
    const auto found = Windows().table.find(window);
    if (found == Windows().table.end())
        return FALSE;
    return found->second->TakeReport(reinterpret_cast<HWND>(wParam), *data) ? TRUE : FALSE;
}

void CPrintConverter::BuildPageList()
{
    // m_report may still hold the pages of an earlier conversion, so m_done decides whether it
    // counts.
    if (!m_done || m_report.pagePaths.empty()) {
        m_pages.pageCount = 0;
        return;
    }
    const std::wstring name = Wide(m_report.documentName);
    m_pages.titles.clear();
    m_pages.paths.clear();
    for (size_t i = 0; i < m_report.pagePaths.size(); ++i) {
        m_pages.paths.push_back(Wide(m_report.pagePaths[i]));
        // Numbered from 1: the first page of "a.doc" becomes "Page 1 (a.doc)".
        m_pages.titles.push_back(L"Page " + std::to_wstring(i + 1) + L" (" + name + L")");
    }
    m_pages.pageCount = static_cast<int>(m_pages.paths.size());
}

}  // namespace tamo::docconvert

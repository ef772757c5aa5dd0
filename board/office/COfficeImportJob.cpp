/*
 * Drives a COM conversion server on a worker thread to turn an office document into page image
 * bytes. Launch gives the job a reference to itself, which Run takes over before calling Convert.
 * Convert starts the server, polls it, reads the page files into memory and posts IDOK to the
 * dialog; a failure is stored as the job's error and posted as IDCANCEL. A stop noticed while
 * polling cancels the server and posts nothing.
 */
#include "board/office/COfficeImportJob.h"

#include <oleauto.h>
#include <shlwapi.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "ZephConvServer.h"
#include "uikit/ui/CProgressDlg.h"
#include "board/stream/ApErrorCodes.h"
#include "platform/ui/Bstr.h"
#include "platform/ui/ComError.h"
#include "platform/ui/ComPtr.h"

using tamo::ui::Bstr;
using tamo::ui::ComError;
using tamo::ui::ComPtr;

namespace {

constexpr wchar_t kServerProgId[] = L"ZephConvServer.ZephConvCtrl";
constexpr DWORD kServerContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
constexpr DWORD kDialogWaitMs = 20;

HRESULT CreateServer(IZephConvCtrl** server)
{
    CLSID clsid;
    const HRESULT found = ::CLSIDFromProgID(kServerProgId, &clsid);
    if (FAILED(found))
        return found;
    const HRESULT created = ::CoCreateInstance(clsid, nullptr, kServerContext, __uuidof(IZephConvCtrl),
                                               reinterpret_cast<void**>(server));
    if (SUCCEEDED(created)) {
        // A server running as a service opens the document as us: it may
        // impersonate us on its calls (a server in our process or running
        // as us has no proxy to set, and the call fails harmlessly).
        ::CoSetProxyBlanket(*server, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT, COLE_DEFAULT_PRINCIPAL,
                            RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_DEFAULT);
    }
    return created;
}

// The server's error text, when it left one with the failure.
std::wstring TakeErrorText()
{
    // GetErrorInfo takes the error object off the thread, so this must run straight after the
    // failing call, before another COM call can replace it.
    ComPtr<IErrorInfo> info;
    if (::GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info)
        return {};
    Bstr description;
    if (FAILED(info->GetDescription(description.ReleaseAndGetAddressOf())))
        return {};
    return description.Str();
}

// Turns a failed HRESULT into an exception, which Convert catches and stores as the job's error.
void Check(HRESULT hr)
{
    if (FAILED(hr))
        throw ComError(hr, TakeErrorText());
}

std::string AnsiFromWide(const std::wstring& text)
{
    if (text.empty())
        return {};
    // The first call only measures; the second fills a string of exactly that size.
    const int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string ansi(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), size, nullptr,
                          nullptr);
    return ansi;
}

// The extension with its dot, lower case, as the server's conversion type.
std::wstring ConversionType(const std::string& path)
{
    const char* extension = ::PathFindExtensionA(path.c_str());
    std::wstring type;
    const int size = ::MultiByteToWideChar(CP_ACP, 0, extension, -1, nullptr, 0);
    // The size includes the terminating null, so 1 means no extension. For ".DOC" it is 5: five
    // characters are filled, then the string is cut to 4.
    if (size > 1) {
        type.resize(static_cast<size_t>(size));
        ::MultiByteToWideChar(CP_ACP, 0, extension, -1, type.data(), size);
        type.resize(static_cast<size_t>(size - 1));
    }
    for (wchar_t& c : type)
        c = static_cast<wchar_t>(std::towlower(c));
    return type;
}

// A page image file's bytes; 26004, as for any picture that cannot be
// loaded, when it cannot be read or is beyond the bounds.
std::string ReadPageFile(const std::filesystem::path& path, uintmax_t& totalBytes)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // Checked before the buffer is allocated. The single-file bound comes first, so the sum with
    // the running total cannot overflow.
    if (error || size > COfficeImportJob::kMaxPageFileBytes ||
        totalBytes + size > COfficeImportJob::kMaxTotalBytes)
        throw CApException(kErrInvalidImageFormat, "");
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    // A file that has become shorter since it was measured fails here instead of giving a page
    // padded with zeros.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
        throw CApException(kErrInvalidImageFormat, "");
    totalBytes += size;
    return bytes;
}

// Ties COM's lifetime on this thread to a scope. CoUninitialize must balance only a successful
// CoInitialize, hence the flag.
class ComApartment {
public:
    ComApartment() : m_ok(SUCCEEDED(::CoInitialize(nullptr))) {}
    ~ComApartment()
    {
        if (m_ok)
            ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_ok;
};

}  // namespace

COfficeImportJob::COfficeImportJob(std::string path, std::shared_ptr<CProgressDlg> dialog,
                                   ServerFactory factory)
    : m_path(std::move(path)), m_dialog(std::move(dialog)), m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = CreateServer;
}

COfficeImportJob::~COfficeImportJob()
{
    StopAndWait();
}

bool COfficeImportJob::Launch(const std::shared_ptr<COfficeImportJob>& job)
{
    // Set before the thread exists: the thread takes it over at once.
    job->m_keepAlive = job;
    if (job->Start())
        return true;
    // With no thread to take it over, this self-reference would keep the job alive for ever.
    job->m_keepAlive.reset();
    return false;
}

DWORD COfficeImportJob::Run()
{
    // Declared first, released last: the job may end its own life here once
    // its owner has let go.
    const std::shared_ptr<COfficeImportJob> self = std::move(m_keepAlive);
    const DWORD result = Convert();
    // Stored after Convert has returned, when the server and the apartment are already gone. The
    // release order pairs with the acquire in Finished(), so a reader that sees true also sees the
    // page files and the error.
    m_finished.store(true, std::memory_order_release);
    return result;
}

DWORD COfficeImportJob::Convert()
{
    ComApartment apartment;
    m_rangeSet = false;
    m_errorFlag = false;
    // Released before the apartment ends.
    ComPtr<IZephConvCtrl> server;
    try {
        const Bstr type(ConversionType(m_path));
        if (FAILED(m_factory(server.ReleaseAndGetAddressOf())) || !server)
            throw CApException(kErrOfficeImportFailed, "Failed to create document convert object");
        std::wstring widePath(m_path.size(), L'\0');
        const int size = ::MultiByteToWideChar(CP_ACP, 0, m_path.data(), static_cast<int>(m_path.size()),
                                               widePath.data(), static_cast<int>(widePath.size()));
        // The buffer began with one wide character per byte; it is cut to the count converted, or
        // to nothing when the conversion failed.
        widePath.resize(static_cast<size_t>(size > 0 ? size : 0));
        Check(
            server->StartConvert(Bstr(widePath).Get(), type.Get(), kPageWidth, kPageHeight, kMaxImageBytes));
        bool cancelled = false;
        Poll(server.Get(), cancelled);
        if (cancelled)
            return 1;
        long count = 0;
        Check(server->get_TotalPage(&count));
        // Waits for the window because the end message posted below needs one to go to.
        if (!StopRequested() && m_dialog && WaitForDialog()) {
            if (count < 0 || count > kMaxPages)
                throw CApException(kErrOfficeImportFailed, "The converter reported an impossible page count");
            uintmax_t totalBytes = 0;
            for (long index = 0; index < count && !StopRequested(); ++index) {
                Bstr pagePath;
                Check(server->GetPagePath(index, pagePath.ReleaseAndGetAddressOf()));
                // The bytes are copied now, while the server is still held, so the results do not
                // depend on its files later.
                m_pageFiles.push_back(ReadPageFile(std::filesystem::path(pagePath.Str()), totalBytes));
            }
            PostEnd(IDOK);
        }
        return 1;
    } catch (const ComError& error) {
        m_error = CApException(kErrOfficeImportFailed, AnsiFromWide(error.Text()));
    } catch (const CApException& error) {
        m_error = error;
    } catch (...) {
        m_error = CApException(kErrOfficeImportFailed, "Unknown error");
    }
    // Each handler above only stores the error and falls through to here; the successful and
    // cancelled paths have already returned.
    m_errorFlag = true;
    ::OutputDebugStringA(
        ("Office import failed: " + std::to_string(m_error.code) + " " + m_error.message + "\n").c_str());
    if (m_dialog && WaitForDialog())
        PostEnd(IDCANCEL);
    return 0;
}

// Asks for the status every 200 ms until it reaches STATUS_COMPLETED or a higher value. The stop
// request is looked at after each query, so it also counts as a cancel when that same query
// reported the end.
void COfficeImportJob::Poll(IZephConvCtrl* server, bool& cancelled)
{
    ConvStatus status = STATUS_READY;
    while (status < STATUS_COMPLETED) {
        Check(server->QueryConvStatus(&status));
        if ((status == STATUS_PRINTING || status == STATUS_CONVERTING) && m_dialog)
            ShowProgress(server);
        if (StopRequested()) {
            // The server takes a cancel only while printing; its refusal is the
            // job's error.
            Check(server->Cancel());
            cancelled = true;
            return;
        }
        ::Sleep(kPollMs);
    }
}

void COfficeImportJob::ShowProgress(IZephConvCtrl* server)
{
    // Until the bar exists there is nothing to show, and the total is kept
    // for the first progress the bar can take.
    if (!m_dialog->Bar())
        return;
    long progress = 0;
    Check(server->get_Progress(&progress));
    if (progress <= 0)
        return;
    // The total is asked for once, at the first positive progress. Below 1 it becomes 10, and
    // above 5000 it becomes 5000, so the range is never empty and the remainder below never
    // divides by zero.
    if (!m_rangeSet) {
        m_rangeSet = true;
        Check(server->get_TotalPage(&m_total));
        if (m_total < 1)
            m_total = kUnknownTotal;
        else if (m_total > kMaxPages)
            m_total = kMaxPages;
        m_dialog->SetRange(0, static_cast<int>(m_total));
    }
    // Progress beyond the total wraps round: with a total of 10, a progress of 10 shows 10, 11
    // shows 0 and 12 shows 1.
    m_dialog->SetPos(static_cast<int>(progress % (m_total + 1)));
}

bool COfficeImportJob::WaitForDialog()
{
    // The window is made on another thread, so its handle is polled, and a stop request ends the
    // wait.
    while (!m_dialog->Window()) {
        if (StopRequested())
            return false;
        ::Sleep(kDialogWaitMs);
    }
    return true;
}

void COfficeImportJob::PostEnd(WPARAM command)
{
    // Posting does not block this thread on the dialog's. The command with a zero high word reads
    // as a click on that button.
    if (HWND window = m_dialog->Window())
        ::PostMessageW(window, WM_COMMAND, command, 0);
}

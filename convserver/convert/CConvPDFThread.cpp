#include "convserver/convert/CConvPDFThread.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "convserver/convert/Automation.h"
#include "convserver/convert/ClipboardKeeper.h"
#include "convserver/convert/ResourceText.h"
#include "convserver/ghostscript/CGhostscript.h"
#include "convserver/ghostscript/CGsSettings.h"
#include "convserver/ghostscript/GhostscriptPackage.h"
#include "convserver/package/PackageSetup.h"
#include "convserver/resource/ServerResources.h"
#include "convserver/threads/ApplicationJob.h"
#include "convserver/threads/CallerImpersonation.h"
#include "convserver/threads/ErrorText.h"
#include "convserver/threads/ServerSelfScope.h"
#include "platform/ui/ComError.h"

namespace tamo::convserver {

namespace {

#ifdef _WIN64
constexpr wchar_t kLibraryEntry[] = L"gscript/gsdll64.dll";
#else
constexpr wchar_t kLibraryEntry[] = L"gscript/gsdll32.dll";
#endif

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Interpreter output for a developer's debugger, one piece at a time.
void DebugText(const char* text, int length)
{
    if (!text || length <= 0)
        return;
    OutputDebugStringA(std::string(text, static_cast<size_t>(length)).c_str());
}

// Where a complete PDF file has its "%%EOF" marker: within its last bytes.
constexpr DWORD kEofMarkerWindowBytes = 1024;

bool EndsWithEofMarker(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    std::string tail;
    if (GetFileSizeEx(file, &size)) {
        const LONGLONG window = std::min<LONGLONG>(size.QuadPart, kEofMarkerWindowBytes);
        LARGE_INTEGER start{};
        start.QuadPart = size.QuadPart - window;
        tail.resize(static_cast<size_t>(window));
        DWORD read = 0;
        if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
            !ReadFile(file, tail.data(), static_cast<DWORD>(window), &read, nullptr))
            read = 0;
        tail.resize(read);
    }
    CloseHandle(file);
    return tail.find("%%EOF") != std::string::npos;
}

}  // namespace

const wchar_t* GhostscriptLibraryEntry()
{
    return kLibraryEntry;
}

GhostscriptLocation DefaultGhostscriptLocation()
{
    GhostscriptLocation location;
    if (const PackageInfo* package = ServerGhostscriptPackage()) {
        location.module = GetModuleHandleW(nullptr);
        location.package = package;
        return location;
    }
    wchar_t program[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
    if (length == 0 || length >= MAX_PATH * 4)
        return location;
    std::wstring path = FolderOf(program) + L"\\" + kLibraryEntry;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    location.libraryPath = path;
    return location;
}

CConvPDFThread::CConvPDFThread(ConvRequest request, GhostscriptLocation ghostscript, AcrobatClasses acrobat,
                               IPageImageSaver& saver)
    : CConvThread(std::move(request)),
      m_ghostscript(std::move(ghostscript)),
      m_acrobat(std::move(acrobat)),
      m_saver(saver)
{
    m_target = {Request().width, Request().height, Request().imageType, Request().maxImageBytes};
}

CConvPDFThread::~CConvPDFThread()
{
    Cancel();
    Join();
    m_pages.DeleteFiles();
}

LONG CConvPDFThread::GetPageCount() const
{
    return m_pages.Count();
}

bool CConvPDFThread::GetPageInfo(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const
{
    return m_pages.Get(index, path, title, size);
}

LONG CConvPDFThread::Run()
{
    NotifyPrinting();
    NotifyConverting();
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(com)) {
        SetConvError(com, L"");
        ReportConvError();
        return 1;
    }
    try {
        m_folder = std::make_unique<PageFolder>(Request().caller.get());
        // The document is read as the caller by the interpreter; the pages
        // are written as the server (AddPage). For a service's caller
        // Acrobat is not used: started through COM it would run under the
        // service's account and open the document as the service.
        CallerImpersonation asCaller(Request().caller.get());
        if (!asCaller.Acting()) {
            SetConvError(E_ACCESSDENIED, kNotActingAsCallerText);
        } else if (Request().caller || !ConvertedByAcrobat()) {
            GhostscriptConvert();
        }
    } catch (const std::exception& error) {
        StoreRenderFailure(AnsiText(error.what()));
    } catch (...) {
        StoreRenderFailure(L"unknown exception");
    }
    CoUninitialize();
    if (ErrorCode() == S_OK) {
        NotifyComplete();
        return 0;
    }
    ReportConvError();
    return 1;
}

bool CConvPDFThread::ConvertedByAcrobat()
{
    ApplicationJob application(ApplicationJob::LocalServerImage(m_acrobat.document.c_str()),
                               m_acrobat.timeLimitMs);
    ui::ComPtr<IDispatch> probe;
    const HRESULT created = CreateAutomationObject(m_acrobat.document.c_str(), probe);
    application.AdoptStarted();
    if (SUCCEEDED(created))
        AcrobatConvert();
    if (!application.TimedOut())
        return SUCCEEDED(created);
    // Whatever the calls failed with once Acrobat was ended, the cause is
    // the time limit.
    if (FAILED(created) || ErrorCode() != S_OK) {
        wchar_t text[96];
        std::swprintf(text, 96, L"Acrobat did not finish the document within %lu s and was ended.",
                      static_cast<unsigned long>(m_acrobat.timeLimitMs / 1000));
        SetConvError(kTimedOut, text);
    }
    return true;
}

void CConvPDFThread::AcrobatConvert()
{
    ui::ComPtr<IDispatch> document;
    if (FAILED(CreateAutomationObject(m_acrobat.document.c_str(), document))) {
        SetConvError(kAcrobatNotOpened, L"Cannot open PDF file");
        return;
    }
    try {
        ui::Variant opened = CallMethod(document.Get(), L"Open", {ui::Variant(Request().documentPath)});
        if (!opened.ChangeType(VT_BOOL) || opened.Get().boolVal == VARIANT_FALSE) {
            SetConvError(E_FAIL, L"Failed to open PDF file.");
            return;
        }
        const LONG pageCount = NumberOf(CallMethod(document.Get(), L"GetNumPages"));
        if (pageCount < 0 || pageCount > kMaxPages) {
            SetConvError(kRenderFailed, L"The document has too many pages.");
            return;
        }
        // The user's clipboard comes back whatever happens below.
        ClipboardKeeper keeper;
        for (LONG index = 0; index < pageCount && !IsCancelled(); ++index) {
            if (!AcrobatPage(document.Get(), index, pageCount))
                return;
        }
    } catch (const ui::ComError& error) {
        SetConvError(error.Code(), error.Text());
    }
}

bool CConvPDFThread::AcrobatPage(IDispatch* document, LONG index, LONG pageCount)
{
    const ui::ComPtr<IDispatch> page = DispatchOf(CallMethod(document, L"AcquirePage", {ui::Variant(index)}));
    if (!page) {
        SetConvError(E_FAIL, L"Failed to acquire PDF page.");
        return false;
    }
    const ui::ComPtr<IDispatch> point = DispatchOf(CallMethod(page.Get(), L"GetSize"));
    if (!point) {
        SetConvError(E_FAIL, L"Failed to acquire PDF page size.");
        return false;
    }
    const auto x = static_cast<SHORT>(NumberOf(GetProperty(point.Get(), L"x")));
    const auto y = static_cast<SHORT>(NumberOf(GetProperty(point.Get(), L"y")));
    ui::ComPtr<IDispatch> rectangle;
    const HRESULT made = CreateAutomationObject(m_acrobat.rectangle.c_str(), rectangle);
    if (FAILED(made)) {
        SetConvError(made, L"Failed to creae PDF Rectange.");
        return false;
    }
    PutProperty(rectangle.Get(), L"left", ui::Variant(0));
    PutProperty(rectangle.Get(), L"top", ui::Variant(0));
    PutProperty(rectangle.Get(), L"right", ui::Variant(17 * x / 10));
    PutProperty(rectangle.Get(), L"bottom", ui::Variant(17 * y / 10));
    // Emptied first, so that a copy that fails cannot pass off what was
    // there before as the page.
    if (OpenClipboardPatiently()) {
        EmptyClipboard();
        CloseClipboard();
    }
    ui::Variant copied = CallMethod(
        page.Get(), L"CopyToClipboard",
        {ui::Variant(rectangle.Get()), ui::Variant(0), ui::Variant(0), ui::Variant(kAcrobatZoomPercent)});
    const bool copyReported = copied.ChangeType(VT_BOOL) && copied.Get().boolVal != VARIANT_FALSE;

    std::unique_ptr<Gdiplus::Bitmap> picture;
    if (OpenClipboardPatiently()) {
        if (const auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) {
            picture.reset(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
            EmptyClipboard();
        }
        CloseClipboard();
    }
    if (!copyReported || !picture || picture->GetLastStatus() != Gdiplus::Ok) {
        // A page without its picture would be a hole in the board.
        SetConvError(E_FAIL,
                     L"Page " + std::to_wstring(index + 1) + L" could not be copied from the document.");
        return false;
    }
    return AddPage(*picture, pageCount);
}

bool CConvPDFThread::AddPage(Gdiplus::Bitmap& picture, LONG total)
{
    ServerSelfScope asServer;
    if (GetPageCount() >= kMaxPages) {
        SetConvError(kRenderFailed, L"The document has too many pages.");
        return false;
    }
    std::wstring path = m_folder->NextBaseName();
    PageSize size;
    std::wstring errorText;
    const HRESULT result = ConvertPageImage(picture, m_target, path, size, errorText, m_saver);
    if (FAILED(result)) {
        // A listed page without its file would be a hole in the board.
        SetConvError(result, L"Image Converting Failed. " + errorText);
        return false;
    }
    NotifyProgress(m_pages.Add(path, size), total);
    return true;
}

void CConvPDFThread::StoreRenderFailure(const std::wstring& text)
{
    if (ErrorCode() == S_OK)
        SetConvError(kRenderFailed, text);
}

void CConvPDFThread::GhostscriptConvert()
{
    const std::string document = GsFileArgument(Request().documentPath);
    if (document.empty()) {
        StoreRenderFailure(ResourceText(IDS_GHOSTSCRIPT_FAILED));
        return;
    }
    // The interpreter rebuilds a damaged file's table of contents from
    // whatever it finds, so a cut-off download would come out as a shorter
    // document without a word.
    if (!EndsWithEofMarker(Request().documentPath)) {
        StoreRenderFailure(ResourceText(IDS_GHOSTSCRIPT_FAILED));
        return;
    }
    std::lock_guard run(GhostscriptMutex());
    // The package is unpacked and checked for this run only; a PackageError
    // ends the conversion with its text. It and the library are the
    // server's own files: unpacked and loaded as the server, before the
    // interpreter reads the document as the caller.
    std::unique_ptr<UnpackedPackage> package;
    std::wstring library = m_ghostscript.libraryPath;
    HMODULE loaded = nullptr;
    {
        ServerSelfScope asServer;
        if (m_ghostscript.package) {
            package = std::make_unique<UnpackedPackage>(m_ghostscript.module, *m_ghostscript.package);
            library = package->PathOf(kLibraryEntry);
        }
        if (!library.empty() && !PathIsRelativeW(library.c_str()))
            loaded = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    CGsSettings settings;
    settings.SetDisplayHandler(this);
    settings.SetResolution(kRenderDpi);
    const std::wstring folder = FolderOf(library);
    settings.AddArg(L"-I" + folder + L";" + folder + L"\\fonts");
    settings.AddArg(L"-dNOPLATFONTS");
    // A damaged document ends with an error rather than pages that lack
    // what could not be read.
    settings.AddArg(L"-dPDFSTOPONERROR");
    // The full path of the document: it cannot be taken for an option.
    settings.AddAnsiArg(document);

    StartClock(m_ghostscript.timeLimitMs);
    auto interpreter = std::make_unique<CGhostscript>(settings, library);
    if (TimedOut())
        StoreRenderFailure(kRenderTooLongText);
    else if (!interpreter->IsLoaded() || !interpreter->IsReady() || GetPageCount() == 0)
        StoreRenderFailure(ResourceText(IDS_GHOSTSCRIPT_FAILED));
    ServerSelfScope asServer;
    interpreter.reset();
    if (loaded)
        FreeLibrary(loaded);
    package.reset();
}

int CConvPDFThread::Poll()
{
    return IsCancelled() ? 1 : CGsDisplayHandler::Poll();
}

int CConvPDFThread::Page(int, int)
{
    if (IsCancelled())
        return -1;
    if (!CopyPage()) {
        SetConvError(kRenderFailed, L"A rendered page could not be copied.");
        return -1;
    }
    std::lock_guard pageLock(PageLock());
    return AddPage(*PageBitmap(), 0) ? 0 : -1;
}

int CConvPDFThread::StdOut(const char* text, int length)
{
    DebugText(text, length);
    return length;
}

int CConvPDFThread::StdErr(const char* text, int length)
{
    DebugText(text, length);
    return length;
}

}  // namespace tamo::convserver

/*
 * Drives the presentation application through automation and turns its exported slides into page
 * images. Run sets up the apartment and the caller's identity, then Steps opens, exports, renders
 * and closes in that order, with m_job carrying the state from one stage to the next. ExportSlides
 * leaves a folder of files, RenderSlides pairs them with the slide numbers, and RenderSlideImage
 * makes one page from each pair. Calls into the application run as the caller, while work in the
 * export folder switches to the server's identity for its duration. The page lists change without
 * a lock during the run, so the done flag has to stay the last thing set before completion is
 * announced.
 */
#include "convserver/convert/CConvPPTThread.h"

#include <gdiplus.h>

#include <cmath>
#include <cstdio>
#include <exception>

#include "convserver/common/ImageType.h"
#include "convserver/common/OfficeFileSignature.h"
#include "convserver/common/PageSizeRule.h"
#include "convserver/common/PageTitle.h"
#include "convserver/common/SlideFileMatch.h"
#include "convserver/convert/Automation.h"
#include "convserver/convert/ExportFolderWatcher.h"
#include "convserver/convert/FolderTree.h"
#include "convserver/convert/ResourceText.h"
#include "convserver/metafileraster/MetafileRaster.h"
#include "convserver/output/PageImageOutput.h"
#include "convserver/resource/ServerResources.h"
#include "convserver/server/EventLog.h"
#include "convserver/threads/CallerImpersonation.h"
#include "convserver/threads/ErrorText.h"
#include "convserver/threads/ServerSelfScope.h"
#include "platform/ui/ComError.h"

namespace tamo::convserver {

namespace {

// The export folder holds the slides' metafiles, bitmaps and page images.
constexpr size_t kMaxListedFiles = static_cast<size_t>(CConvPPTThread::kMaxSlides) * 4;

void Information(const std::wstring& text)
{
    ReportServerEvent(text, kEventPlain, EventType::Information);
}

void ErrorEntry(const std::wstring& text, DWORD eventId = kEventGeneralFailure)
{
    ReportServerEvent(text, eventId, EventType::Error);
}

std::wstring Formatted(const wchar_t* format, unsigned long value)
{
    wchar_t text[64];
    std::swprintf(text, 64, format, value);
    return text;
}

// The length test comes first because the pointer arithmetic needs at least four characters; a
// bare ".emf" is not accepted. For "Slide1.EMF", ten characters long, the comparison starts at
// offset 6 and ignores case.
bool EndsWithEmf(const std::wstring& path)
{
    return path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".emf") == 0;
}

}  // namespace

CConvPPTThread::CConvPPTThread(ConvRequest request, IPageImageSaver& saver, DWORD timeLimitMs,
                               const wchar_t* progId)
    : CConvThread(std::move(request)), m_saver(saver), m_timeLimitMs(timeLimitMs), m_progId(progId)
{
    m_job.sourcePath = Request().documentPath;
    m_job.imageType = Request().imageType;
    m_job.maxImageBytes = Request().maxImageBytes;
    // These hold the requested size only until OpenPresentation replaces them with the pixel size
    // worked out from the slides.
    m_job.width = Request().width;
    m_job.height = Request().height;
}

CConvPPTThread::~CConvPPTThread()
{
    // The thread has to be stopped here, not in the base class: it uses m_job, which is gone by
    // the time the base destructor runs. CleanupOutput also touches the page lists without a lock
    // and so needs the thread ended.
    Cancel();
    Join();
    CleanupOutput();
}

void CConvPPTThread::CleanupOutput()
{
    // Cleared first so that GetPageInfo stops handing out paths whose files are about to go.
    m_job.done.store(false);
    for (const std::wstring& path : m_job.pagePaths) {
        // RenderSlides fills the list with empty strings beforehand, so slides that a failure left
        // undone have no path here.
        if (!path.empty())
            DeleteFileW(path.c_str());
    }
    if (m_job.exportFolder) {
        // Takes the intermediate files too, which no page path names. The path is needed for this,
        // so the folder object is released afterwards.
        RemoveFolderTree(m_job.exportFolder->Path());
        m_job.exportFolder.reset();
    }
}

LONG CConvPPTThread::GetPageCount() const
{
    return static_cast<LONG>(m_job.pagePaths.size());
}

bool CConvPPTThread::GetPageInfo(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const
{
    // Until the done flag is set the answer is false, whatever the index, and the output arguments
    // stay untouched.
    if (!m_job.done.load() || index < 0 || static_cast<size_t>(index) >= m_job.pagePaths.size())
        return false;
    const auto at = static_cast<size_t>(index);
    path = m_job.pagePaths[at];
    title = m_job.pageTitles[at];
    size = m_job.pageSizes[at];
    return true;
}

HRESULT CConvPPTThread::HasOfficeFileSignature(const wchar_t* path)
{
    if (!path)
        return E_FAIL;
    // Sharing for writing lets the check work while another program has the document open for
    // editing.
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return E_FAIL;
    uint8_t start[kOfficeSignatureBytes] = {};
    DWORD read = 0;
    const BOOL ok = ReadFile(file, start, sizeof start, &read, nullptr);
    CloseHandle(file);
    // A file that cannot be opened or read gives the same E_FAIL as one with a foreign signature,
    // so OpenPresentation reports both as an invalid file.
    return ok && HasOfficeSignature(start, read) ? S_OK : E_FAIL;
}

// The exit code is 0 after a full run, 1 when opening failed, 2 when the export or rendering
// failed, and 100 when the apartment or the caller's identity was not available or an exception
// got through.
LONG CConvPPTThread::Run()
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com)) {
        SetConvError(com, L"CoInitializeEx Failed");
        ReportConvError();
        // Returns without CoUninitialize, which may only balance a successful initialisation.
        return 100;
    }
    LONG exitCode = 100;
    // The document is opened as the caller, by an application started as
    // the caller, and every call into it is made as the caller; the
    // server's own files (the export folder, the page images) are handled
    // as the server.
    CallerImpersonation asCaller(Request().caller.get());
    try {
        if (asCaller.Acting()) {
            exitCode = Steps();
        } else {
            SetConvError(E_ACCESSDENIED, kNotActingAsCallerText);
            ReportConvError();
        }
    } catch (...) {
        SetConvError(E_FAIL, L"Unknown exception occurred");
        ErrorEntry(L"Unknown exception");
        try {
            // Reporting may throw as well; an exception leaving here would skip the release of the
            // presentation and CoUninitialize below.
            ReportConvError();
        } catch (...) {
        }
    }
    // The presentation belongs to this apartment: a failed conversion
    // closes it here, before the apartment goes.
    if (m_job.presentation) {
        try {
            CallMethod(m_job.presentation.Get(), L"Close");
        } catch (...) {
        }
        // m_job outlives this thread. A pointer left in it would be released by the converter's
        // destructor, on another thread and after the apartment is gone.
        m_job.presentation = nullptr;
    }
    m_application.reset();
    CoUninitialize();
    return exitCode;
}

LONG CConvPPTThread::Steps()
{
    NotifyPrinting();
    if (OpenPresentation() != S_OK)
        return 1;
    NotifyConverting();
    if (ExportSlides() != S_OK)
        return 2;
    // Ended while a slide was drawn here: the slides' titles asked for
    // afterwards were not the application's.
    if (m_application->TimedOut()) {
        ReportComFailure(E_ABORT, false);
        return 2;
    }
    ClosePresentation();
    Information(L"Convert complete");
    // Set before NotifyComplete, so that whoever reacts to the notification by calling GetPageInfo
    // gets the pages.
    m_job.done.store(true);
    NotifyComplete();
    return 0;
}

HRESULT CConvPPTThread::ReportComFailure(HRESULT code, bool withCodeEntry)
{
    // Ending the application makes the call in progress fail with some automation error. That code
    // would hide the cause, so the time limit is asked about first and the returned code is
    // replaced too.
    if (m_application && m_application->TimedOut()) {
        SetConvError(kTimedOut,
                     Formatted(L"PowerPoint did not finish the presentation within %lu s and was ended.",
                               static_cast<unsigned long>(m_timeLimitMs / 1000)));
        ReportConvError();
        return kTimedOut;
    }
    SetConvError(code, ComErrorText(code));
    if (withCodeEntry)
        ErrorEntry(Formatted(L"hr = %lX", static_cast<unsigned long>(code)));
    ReportConvError();
    return code;
}

HRESULT CConvPPTThread::OpenPresentation()
{
    // Checked before anything is started, so a file of another kind costs no application launch.
    if (FAILED(HasOfficeFileSignature(m_job.sourcePath.c_str()))) {
        SetConvError(kInvalidFile, ResourceText(IDS_INVALID_PRESENTATION));
        ErrorEntry(L"Invalid PowerPoint file", kEventInputDocument);
        ReportConvError();
        return E_FAIL;
    }
    ui::ComPtr<IDispatch> application;
    // The job object has to exist before the creation, because TimedOut is asked about the
    // creation itself. AdoptStarted follows whether or not the creation succeeded.
    m_application =
        std::make_unique<ApplicationJob>(ApplicationJob::LocalServerImage(m_progId.c_str()), m_timeLimitMs);
    const HRESULT created = CreateAutomationObject(m_progId.c_str(), application);
    m_application->AdoptStarted();
    if (FAILED(created) && m_application->TimedOut())
        return ReportComFailure(created, false);
    if (FAILED(created)) {
        SetConvError(kGeneralFailure, L"Failed to create PowerPoint Application");
        ErrorEntry(Formatted(L"Failed to create PowerPoint:%lX", static_cast<unsigned long>(created)));
        ReportConvError();
        return FAILED(created) ? created : E_FAIL;
    }
    Information(L"Open PPT File: " + m_job.sourcePath);
    try {
        const ui::ComPtr<IDispatch> presentations = GetObjectPath(application.Get(), {L"Presentations"});
        // The three zeros are msoFalse for ReadOnly, Untitled and WithWindow; the last one keeps
        // the presentation from getting a window.
        m_job.presentation = DispatchOf(
            CallMethod(presentations.Get(), L"Open",
                       {ui::Variant(m_job.sourcePath), ui::Variant(0), ui::Variant(0), ui::Variant(0)}));
        // An answer that is not an object is raised as an automation error, so that it takes the
        // same way out as a failed call.
        if (!m_job.presentation)
            ui::CheckHr(DISP_E_TYPEMISMATCH);
        const ui::ComPtr<IDispatch> setup = GetObjectPath(m_job.presentation.Get(), {L"PageSetup"});
        const double slideWidth = RealOf(GetProperty(setup.Get(), L"SlideWidth"));
        const double slideHeight = RealOf(GetProperty(setup.Get(), L"SlideHeight"));
        PixelSize size{0, 0};
        // Converting a NaN or an out-of-range double to an integer is undefined, so the range is
        // tested before the casts. A width of 720.5 passes and becomes 720; 0.5 or 1e6 fails and
        // leaves the size at 0 by 0 for the check below.
        if (std::isfinite(slideWidth) && std::isfinite(slideHeight) && slideWidth >= 1 && slideHeight >= 1 &&
            slideWidth < 1e6 && slideHeight < 1e6) {
            size = PicturePageSize(static_cast<int64_t>(slideWidth), static_cast<int64_t>(slideHeight),
                                   m_job.width, m_job.height);
        }
        if (!PageSizeDrawable(size)) {
            SetConvError(E_FAIL, L"The slides cannot be drawn at this size.");
            ReportConvError();
            return E_FAIL;
        }
        // From here on this is the size of each page: RenderSlideImage scales to it and
        // RenderSlides lists it.
        m_job.width = static_cast<LONG>(size.width);
        m_job.height = static_cast<LONG>(size.height);
    } catch (const ui::ComError& error) {
        return ReportComFailure(error.Code(), true);
    }
    return S_OK;
}

HRESULT CConvPPTThread::ExportSlides()
{
    m_job.pagePaths.clear();
    m_job.pageTitles.clear();
    m_job.pageSizes.clear();
    if (!m_job.presentation) {
        SetConvError(kNotOpened, L"PowerPoint file is not opened yet");
        ReportConvError();
        return kNotOpened;
    }
    try {
        const ui::ComPtr<IDispatch> slides = GetObjectPath(m_job.presentation.Get(), {L"Slides"});
        const LONG count = NumberOf(GetProperty(slides.Get(), L"Count"));
        // The count sizes the page lists, where a negative number would turn into a huge one. 2000
        // slides are accepted, 2001 are not.
        if (count < 0 || count > kMaxSlides) {
            SetConvError(E_FAIL, L"The presentation has too many slides.");
            ReportConvError();
            return E_FAIL;
        }
        m_job.slideCount = count;
        // Made here, exclusively and with an unguessable name, so that the
        // application writes into a folder nobody else can prepare.
        {
            // The scope ends before Export is called, since the application has to be called as
            // the caller again.
            ServerSelfScope asServer;
            m_job.exportFolder = std::make_unique<PageFolder>(Request().caller.get());
        }
        const std::wstring folder = m_job.exportFolder->Path();
        std::vector<std::wstring> names;
        {
            // Exported files make up the first half of the progress: with 10 slides, 4 files are
            // reported as 4 of 20. The watcher's block ends before the rendering, which writes
            // further files into the same folder.
            ExportFolderWatcher watcher(folder,
                                        [this, count](LONG files) { NotifyProgress(files, 2 * count); });
            watcher.Start();
            CallMethod(m_job.presentation.Get(), L"Export",
                       {ui::Variant(folder), ui::Variant(L"emf"), ui::Variant(0), ui::Variant(0)});
            // Listed once, before the rendering adds bitmaps and page images that could be
            // mistaken for exported slides.
            names = ListFolderFiles(folder, kMaxListedFiles);
        }
        return RenderSlides(slides.Get(), names);
    } catch (const ui::ComError& error) {
        return ReportComFailure(error.Code(), false);
    } catch (const std::exception& error) {
        SetConvError(E_FAIL, AnsiText(error.what()));
        ReportConvError();
        return E_FAIL;
    }
}

HRESULT CConvPPTThread::RenderSlides(IDispatch* slides, const std::vector<std::wstring>& names)
{
    const LONG count = m_job.slideCount;
    // Sized in full at once, so that each slide's entry sits at its number less one and the three
    // lists stay equally long.
    m_job.pagePaths.assign(static_cast<size_t>(count), std::wstring());
    m_job.pageTitles.assign(static_cast<size_t>(count), std::wstring());
    m_job.pageSizes.assign(static_cast<size_t>(count), PageSize{});
    const std::wstring folder = m_job.exportFolder->Path();
    // The application counts slides from 1, the lists from 0.
    for (LONG number = 1; number <= count && !IsCancelled(); ++number) {
        const ui::ComPtr<IDispatch> slide = DispatchOf(CallMethod(slides, L"Item", {ui::Variant(number)}));
        if (!slide)
            ui::CheckHr(DISP_E_TYPEMISMATCH);
        if (IsCancelled())
            break;
        const size_t match = FindSlideFile(names, number);
        if (match == std::wstring::npos) {
            SetConvError(E_FAIL,
                         Formatted(L"Slide %lu was not exported.", static_cast<unsigned long>(number)));
            ReportConvError();
            return E_FAIL;
        }
        const std::wstring slideFile = folder + L"\\" + names[match];
        std::wstring pagePath;
        bool rendered = false;
        {
            ServerSelfScope asServer;
            rendered = RenderSlideImage(slideFile, pagePath);
            DeleteFileW(slideFile.c_str());
        }
        if (!rendered) {
            // RenderSlideImage has stored the error already; here it is reported and its code
            // passed on.
            ReportConvError();
            return ErrorCode();
        }
        std::wstring title = SlideTitle(slide.Get(), number);
        Information(Formatted(L"page %lu done.", static_cast<unsigned long>(number)));
        title = CleanPageTitle(title);
        Information(L"title: " + title);
        // Cut after the cleaning, so that the limit applies to the characters that are kept.
        if (title.size() > kMaxTitleChars)
            title.resize(kMaxTitleChars);
        const auto at = static_cast<size_t>(number - 1);
        m_job.pagePaths[at] = pagePath;
        m_job.pageTitles[at] = title;
        m_job.pageSizes[at] = {m_job.width, m_job.height};
        if (IsCancelled())
            break;
        // The second half of the progress: with 10 slides, finishing slide 3 reports 12 of 20 and
        // the last slide 19 of 20.
        NotifyProgress(count + number - 1, 2 * count);
    }
    return S_OK;
}

bool CConvPPTThread::RenderSlideImage(const std::wstring& slideFile, std::wstring& pagePath)
{
    std::wstring bitmapFile = slideFile;
    if (EndsWithEmf(slideFile)) {
        // "Slide1.emf" is rasterised into "Slide1.emf.bmp" beside it; a file with another ending
        // is loaded as it is.
        bitmapFile += L".bmp";
        RasterizeMetafile(slideFile.c_str(), bitmapFile.c_str());
    }
    std::unique_ptr<Gdiplus::Bitmap> scaled;
    {
        // GDI+ keeps the file open as long as the bitmap object lives. The block closes it before
        // the page image is saved under a path that starts out as the same name.
        Gdiplus::Bitmap loaded(bitmapFile.c_str());
        // This is also where a failed rasterising shows, as a bitmap that does not load.
        if (loaded.GetLastStatus() != Gdiplus::Ok) {
            SetConvError(E_FAIL, L"Load PPT bitmap failed.");
            return false;
        }
        std::wstring errorText;
        scaled = ResizeImage(loaded, m_job.width, m_job.height, PixelFormat16bppRGB565, errorText);
        if (!scaled) {
            SetConvError(E_FAIL, errorText);
            return false;
        }
    }
    std::wstring path = bitmapFile;
    if (!SaveImageWithBudget(*scaled, ImageTypeExtension(m_job.imageType), path, m_job.maxImageBytes,
                             m_saver)) {
        SetConvError(E_FAIL, L"Save image failed.");
        return false;
    }
    pagePath = path;
    return true;
}

std::wstring CConvPPTThread::SlideTitle(IDispatch* slide, LONG number) const
{
    try {
        const ui::ComPtr<IDispatch> range =
            GetObjectPath(slide, {L"Shapes", L"Title", L"TextFrame", L"TextRange"});
        return TextOf(GetProperty(range.Get(), L"Text"));
    } catch (const ui::ComError&) {
        // A slide without a title placeholder makes the property path fail, which is ordinary and
        // no reason to end the conversion; slide 7 is then called "Page 7".
        return Formatted(L"Page %lu", static_cast<unsigned long>(number));
    }
}

HRESULT CConvPPTThread::ClosePresentation()
{
    if (!m_job.presentation)
        return S_OK;
    try {
        CallMethod(m_job.presentation.Get(), L"Close");
        m_job.presentation = nullptr;
    } catch (const ui::ComError& error) {
        // Dropped after a failed Close as well, otherwise Run would try to close the same
        // presentation again.
        m_job.presentation = nullptr;
        return ReportComFailure(error.Code(), false);
    }
    return S_OK;
}

}  // namespace tamo::convserver

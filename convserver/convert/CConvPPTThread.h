#pragma once
// The converter for presentations ("ppt", "pptx"). On its own thread, a
// single-threaded apartment, it has the presentation application open the
// file without a window and export every slide as an enhanced metafile into
// a folder of the converter's own; a watcher reports the export's progress.
// Each slide's metafile is then rasterised by metafileraster.dll, scaled to
// the page size and saved as the page image within the size budget; the
// slide's title placeholder gives the page title.
//
// Every slide must become a page: a slide whose file is missing or cannot
// be rendered ends the conversion with an error, never with empty pages. An
// application that passes the time limit is ended (ApplicationJob) and the
// conversion fails with the timeout.
//
// Threads: Run and the callbacks run on the converter's thread, the
// watcher's progress reports on the watcher's. GetPageInfo answers only
// once the done flag is set, after which the lists do not change.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "convserver/output/PageFolder.h"
#include "convserver/output/PageImageSaver.h"
#include "convserver/threads/ApplicationJob.h"
#include "convserver/threads/CConvThread.h"
#include "platform/ui/ComPtr.h"

namespace tamo::convserver {

// One presentation's conversion. The presentation object lives from the
// opening to the closing (or to the converter's end).
struct PresentationJob {
    std::unique_ptr<PageFolder> exportFolder;
    std::wstring sourcePath;
    int imageType = 0;
    LONG maxImageBytes = 0;
    ui::ComPtr<IDispatch> presentation;
    LONG slideCount = 0;
    // Below 1: derived from the slide size.
    LONG width = 0;
    LONG height = 0;
    std::vector<std::wstring> pagePaths;
    std::vector<std::wstring> pageTitles;
    std::vector<PageSize> pageSizes;
    std::atomic<bool> done{false};
};

class CConvPPTThread : public CConvThread {
public:
    static constexpr wchar_t kProgId[] = L"PowerPoint.Application";
    static constexpr HRESULT kInvalidFile = static_cast<HRESULT>(0xC0040003);
    static constexpr HRESULT kGeneralFailure = static_cast<HRESULT>(0xC0040002);
    static constexpr HRESULT kNotOpened = static_cast<HRESULT>(0x82000888);
    static constexpr size_t kMaxTitleChars = 128;
    // No presentation of more slides is converted: each is a file and a page.
    static constexpr LONG kMaxSlides = 2000;
    // The server's timeout code, and the longest the application may take
    // from its start to the last slide's export before it is ended.
    static constexpr HRESULT kTimedOut = static_cast<HRESULT>(0xC0040004);
    static constexpr DWORD kDefaultTimeLimitMs = 300000;

    // `progId`: the application's class (tests give their own).
    explicit CConvPPTThread(ConvRequest request, IPageImageSaver& saver = DefaultPageSaver(),
                            DWORD timeLimitMs = kDefaultTimeLimitMs, const wchar_t* progId = kProgId);
    // Waits for the thread; the export folder, the page files in it and a
    // presentation still open go with the converter.
    ~CConvPPTThread() override;

    LONG GetPageCount() const override;
    bool GetPageInfo(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const override;

    // S_OK when the file starts like a compound file (version 3) or a zip.
    static HRESULT HasOfficeFileSignature(const wchar_t* path);

protected:
    LONG Run() override;

private:
    LONG Steps();
    HRESULT OpenPresentation();
    HRESULT ExportSlides();
    HRESULT ClosePresentation();
    // The slides' page images, one after another; a failure is stored.
    HRESULT RenderSlides(IDispatch* slides, const std::vector<std::wstring>& names);
    // Rasterises, scales and saves one slide; false with the failure stored.
    bool RenderSlideImage(const std::wstring& slideFile, std::wstring& pagePath);
    std::wstring SlideTitle(IDispatch* slide, LONG number) const;
    // Stores a failed automation call and reports it; the timeout instead
    // when the application was ended for passing the time limit.
    HRESULT ReportComFailure(HRESULT code, bool withCodeEntry);
    void CleanupOutput();

    IPageImageSaver& m_saver;
    const DWORD m_timeLimitMs;
    const std::wstring m_progId;
    // From the application's start to the end of the run.
    std::unique_ptr<ApplicationJob> m_application;
    PresentationJob m_job;
};

}  // namespace tamo::convserver

#pragma once
// The converter for PDF files. When Acrobat's automation is installed, each
// page is copied through the clipboard as a bitmap at 170 % (the user's
// clipboard is given back afterwards); otherwise the interpreter library
// renders the file at 150 dpi. Every page becomes a page image as it arrives.
// An Acrobat that hangs is ended at its time limit and the conversion fails
// with the timeout.
//
// Threads: the page callbacks run on the converter's thread, inside the
// rendering run; the page lists are guarded by one lock, which
// GetPageInfo takes too.
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "convserver/ghostscript/CGsDisplayHandler.h"
#include "convserver/output/PageFolder.h"
#include "convserver/package/PackageManifest.h"
#include "convserver/output/PageImageOutput.h"
#include "convserver/convert/PageList.h"
#include "convserver/threads/CConvThread.h"

namespace tamo::convserver {

// The interpreter library's name inside its package, or in the "gscript"
// folder beside the program: gsdll32.dll or gsdll64.dll by architecture.
const wchar_t* GhostscriptLibraryEntry();

// Where a rendering run finds the interpreter library: the package in a
// module's resources, unpacked and checked afresh for every run, or else a
// library at a full path.
struct GhostscriptLocation {
    // How long one document may render before it ends with the converter's error.
    static constexpr DWORD kDefaultTimeLimitMs = 120000;

    HMODULE module = nullptr;
    const PackageInfo* package = nullptr;
    std::wstring libraryPath;
    DWORD timeLimitMs = kDefaultTimeLimitMs;
};

// The failure text of a run stopped at its time limit.
inline constexpr wchar_t kRenderTooLongText[] = L"The document took too long to render.";

// The server's own package when it carries one, otherwise the "gscript"
// folder beside the program.
GhostscriptLocation DefaultGhostscriptLocation();

// The automation classes of the Acrobat path, and the longest Acrobat may
// take from its start to the last page before it is ended (ApplicationJob).
struct AcrobatClasses {
    static constexpr DWORD kDefaultTimeLimitMs = 300000;

    std::wstring document = L"AcroExch.PDDoc";
    std::wstring rectangle = L"AcroExch.Rect";
    DWORD timeLimitMs = kDefaultTimeLimitMs;
};

class CConvPDFThread : public CConvThread, private CGsDisplayHandler {
public:
    static constexpr LONG kAcrobatZoomPercent = 170;
    static constexpr HRESULT kAcrobatNotOpened = static_cast<HRESULT>(0x82000888);
    static constexpr int kRenderDpi = 150;
    // No document of more pages is converted: each page is a file on disk
    // and a page of the board.
    static constexpr LONG kMaxPages = 2000;
    // The interpreter's code for a failed rendering.
    static constexpr HRESULT kRenderFailed = static_cast<HRESULT>(0x80040005);
    // The server's timeout code: Acrobat was ended at its time limit.
    static constexpr HRESULT kTimedOut = static_cast<HRESULT>(0xC0040004);

    explicit CConvPDFThread(ConvRequest request,
                            GhostscriptLocation ghostscript = DefaultGhostscriptLocation(),
                            AcrobatClasses acrobat = {}, IPageImageSaver& saver = DefaultPageSaver());
    // Waits for the thread; the page files and their folder go with it.
    ~CConvPDFThread() override;

    LONG GetPageCount() const override;
    bool GetPageInfo(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const override;

protected:
    LONG Run() override;

private:
    // Converts through Acrobat, held in a job with its time limit; false
    // when Acrobat is not installed.
    bool ConvertedByAcrobat();
    void AcrobatConvert();
    // One page copied through the clipboard and listed; false with the
    // failure stored.
    bool AcrobatPage(IDispatch* document, LONG index, LONG pageCount);
    void GhostscriptConvert();
    // Saves the picture as the next page and lists it; false with the
    // failure stored.
    bool AddPage(Gdiplus::Bitmap& picture, LONG total);
    // Stores the rendering failure unless a more telling one is stored.
    void StoreRenderFailure(const std::wstring& text);

    // Display handler: one call per finished page.
    int Page(int copies, int flush) override;
    int StdOut(const char* text, int length) override;
    int StdErr(const char* text, int length) override;
    // Stops the run on a cancel or once its time limit has passed.
    int Poll() override;

    GhostscriptLocation m_ghostscript;
    AcrobatClasses m_acrobat;
    IPageImageSaver& m_saver;
    PageTarget m_target;
    std::unique_ptr<PageFolder> m_folder;
    PageList m_pages;
};

}  // namespace tamo::convserver

/*
 * Turns one picture file into one page image on the converter's own thread. Run guards Convert,
 * which checks that the source exists, lets LoadResizeSave load, scale and save it, and then
 * publishes the page. The picture comes either from a duplicated document handle or, without one,
 * from its path opened under the caller's identity. Path, title and size are written by the thread
 * alone and become readable through GetPageInfo once m_done is set. A step that fails stores its
 * error, and Convert reports it and ends with an exit code.
 */
#include "convserver/convert/CConvImageThread.h"

#include <gdiplus.h>
#include <shlwapi.h>

#include <exception>

#include "convserver/common/ImageType.h"
#include "convserver/common/PageSizeRule.h"
#include "convserver/common/PageTitle.h"
#include "convserver/convert/ResourceText.h"
#include "convserver/output/PageImageOutput.h"
#include "convserver/resource/ServerResources.h"
#include "convserver/server/EventLog.h"
#include "convserver/threads/CallerImpersonation.h"

namespace tamo::convserver {

// The size starts as the requested one; LoadResizeSave replaces it with the size of the page
// really made.
CConvImageThread::CConvImageThread(ConvRequest request, IPageImageSaver& saver)
    : CConvThread(std::move(request)), m_saver(saver), m_width(Request().width), m_height(Request().height)
{
    // Taken now, while the control object still holds the original: the
    // converter may outlive it.
    const HANDLE document = Request().document;
    // m_document ends in one of three states: INVALID_HANDLE_VALUE when the request has no handle,
    // so the path is used; null when duplication failed; otherwise a handle this object must
    // close. Falling back to the path after a failed duplication would read the file by another
    // route than the caller's handle.
    if (document != INVALID_HANDLE_VALUE && document != nullptr &&
        !DuplicateHandle(GetCurrentProcess(), document, GetCurrentProcess(), &m_document, GENERIC_READ, FALSE,
                         0))
        m_document = nullptr;  // not INVALID_HANDLE_VALUE: the picture is then not read at all
}

CConvImageThread::~CConvImageThread()
{
    // The thread uses the members below, so it must have ended before the file is deleted, the
    // handle closed and the members destroyed.
    Cancel();
    Join();
    m_done.store(false);
    if (!m_pagePath.empty())
        DeleteFileW(m_pagePath.c_str());
    if (m_document != INVALID_HANDLE_VALUE && m_document != nullptr)
        CloseHandle(m_document);
}

bool CConvImageThread::GetPageInfo(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const
{
    // The flag is tested before the strings are touched: until it is set the thread may still be
    // writing them.
    if (index != 0 || !m_done.load())
        return false;
    path = m_pagePath;
    title = m_pageTitle;
    size = {m_width, m_height};
    return true;
}

LONG CConvImageThread::Run()
{
    // Convert's expected failures come back as exit codes; whatever is thrown ends here as
    // kExitUnexpected, so no exception leaves Run.
    try {
        return Convert();
    } catch (...) {
        SetConvError(E_FAIL, L"Unknown exception occurred");
        ReportServerEvent(L"Unknown exception", kEventGeneralFailure, EventType::Error);
        try {
            ReportConvError();
        } catch (...) {
            // The report is the last thing this thread does; a second failure is dropped.
        }
        return kExitUnexpected;
    }
}

LONG CConvImageThread::Convert()
{
    NotifyPrinting();
    // The handle was opened as the caller: the picture is there.
    bool exists = m_document != INVALID_HANDLE_VALUE;
    if (!exists) {
        CallerImpersonation asCaller(Request().caller.get());
        if (!asCaller.Acting()) {
            SetConvError(E_ACCESSDENIED, kNotActingAsCallerText);
            ReportConvError();
            return kExitNoSource;
        }
        // Asked under the caller's identity, so a file the caller may not see counts as missing.
        exists = PathFileExistsW(Request().documentPath.c_str()) != FALSE;
    }
    if (!exists) {
        SetConvError(kSourceMissing, ResourceText(IDS_IMAGE_MISSING));
        ReportServerEvent(L"Image file does not exist", kEventInputDocument, EventType::Error);
        ReportConvError();
        return kExitNoSource;
    }
    NotifyConverting();
    if (!LoadResizeSave()) {
        ReportConvError();
        return kExitNotConverted;
    }
    // The title comes from the file name in the request, also when the picture itself is read
    // through the handle.
    m_pageTitle = CleanPageTitle(PathFindFileNameW(Request().documentPath.c_str()));
    if (!IsCancelled())
        NotifyProgress(0, 1);
    // Set after path, title and size are final and before NotifyComplete, so a listener that asks
    // for the page on completion gets it.
    m_done.store(true);
    NotifyComplete();
    return kExitDone;
}

bool CConvImageThread::LoadResizeSave()
{
    // Read by the picture for as long as it lives.
    ui::ComPtr<IStream> bytes;
    // Declared after `bytes` and so destroyed before it; the other order would leave the bitmap
    // with a released stream.
    std::unique_ptr<Gdiplus::Bitmap> loaded;
    if (m_document != INVALID_HANDLE_VALUE) {
        loaded = LoadFromDocumentHandle(bytes);
        if (!loaded)
            return false;
    } else {
        // The picture's file is opened here, as the caller, and read
        // through that handle from then on.
        CallerImpersonation asCaller(Request().caller.get());
        // Impersonation lasts only for this branch; scaling and saving below run after it has
        // ended.
        if (!asCaller.Acting()) {
            SetConvError(E_ACCESSDENIED, kNotActingAsCallerText);
            return false;
        }
        loaded = std::make_unique<Gdiplus::Bitmap>(Request().documentPath.c_str());
    }
    Gdiplus::Bitmap& picture = *loaded;
    // GDI+ constructors do not throw: a missing, unreadable or damaged file shows only in the
    // status, for both ways of loading.
    if (picture.GetLastStatus() != Gdiplus::Ok || picture.GetWidth() == 0 || picture.GetHeight() == 0) {
        SetConvError(E_INVALIDARG, L"Cannot load image.");
        return false;
    }
    const PixelSize size = PicturePageSize(picture.GetWidth(), picture.GetHeight(), m_width, m_height);
    if (size.width < 1 || size.height < 1) {
        SetConvError(E_INVALIDARG, L"Cannot convert empty image.");
        return false;
    }
    if (!PageSizeDrawable(size)) {
        SetConvError(E_INVALIDARG, L"Create resize bitmap failed.");
        return false;
    }
    // From here the members hold the final page size, which GetPageInfo hands out.
    m_width = static_cast<LONG>(size.width);
    m_height = static_cast<LONG>(size.height);
    std::wstring errorText;
    auto resized = ResizeImage(picture, m_width, m_height, PixelFormat16bppRGB565, errorText);
    if (!resized) {
        // The two failures of ResizeImage are told apart by its text alone, so this literal must
        // stay equal to the one used there; otherwise the case falls to E_FAIL with the raw text.
        const bool notMade = errorText == L"Create 2nd bitmap object failed.";
        SetConvError(notMade ? E_INVALIDARG : E_FAIL, notMade ? L"Create resize bitmap failed." : errorText);
        return false;
    }
    // The folder is made only once there is a scaled picture to put in it, so a rejected picture
    // leaves none behind.
    try {
        m_folder = std::make_unique<PageFolder>(Request().caller.get());
    } catch (const std::exception&) {
        SetConvError(E_INVALIDARG, L"Save image failed.");
        return false;
    }
    std::wstring path = m_folder->NextBaseName();
    if (!SaveImageWithBudget(*resized, ImageTypeExtension(Request().imageType), path, Request().maxImageBytes,
                             m_saver)) {
        SetConvError(E_INVALIDARG, L"Save image failed.");
        return false;
    }
    // Set only after a successful save: a filled path is what tells the destructor to delete a
    // file.
    m_pagePath = path;
    return true;
}

std::unique_ptr<Gdiplus::Bitmap> CConvImageThread::LoadFromDocumentHandle(ui::ComPtr<IStream>& bytes)
{
    LARGE_INTEGER size{};
    if (m_document == nullptr || !GetFileSizeEx(m_document, &size)) {
        SetConvError(E_ACCESSDENIED, L"The document the caller opened could not be read.");
        return nullptr;
    }
    // The upper limit of 256 MiB also keeps the size within a DWORD, which the cast and the 32-bit
    // read offset below depend on. An empty file is refused here too.
    if (size.QuadPart <= 0 || size.QuadPart > kMaxPictureFileBytes) {
        SetConvError(E_INVALIDARG, L"Cannot load image.");
        return nullptr;
    }
    const auto total = static_cast<DWORD>(size.QuadPart);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, total);
    if (!memory) {
        SetConvError(E_OUTOFMEMORY, L"Cannot load image.");
        return nullptr;
    }
    auto* data = static_cast<BYTE*>(GlobalLock(memory));
    DWORD done = 0;
    // Read at offsets: the duplicate shares its file position with the
    // control object's handle.
    while (data && done < total) {
        // OffsetHigh stays 0, which is enough below the size limit. A read may return fewer bytes
        // than asked for: if 1000 of 3000 arrive, the next one starts at offset 1000 and asks for
        // 2000.
        OVERLAPPED at{};
        at.Offset = done;
        DWORD read = 0;
        // Zero bytes before the total means the file became shorter after its size was taken; the
        // loop ends and the check below refuses the partial picture.
        if (!ReadFile(m_document, data + done, total - done, &read, &at) || read == 0)
            break;
        done += read;
    }
    GlobalUnlock(memory);
    // TRUE hands the memory to the stream, which frees it on its last release. Until that succeeds
    // the block is ours, hence the GlobalFree on failure. A failed GlobalLock also ends here, as
    // nothing was read.
    if (done != total || FAILED(CreateStreamOnHGlobal(memory, TRUE, bytes.ReleaseAndGetAddressOf()))) {
        GlobalFree(memory);
        SetConvError(E_ACCESSDENIED, L"The document the caller opened could not be read.");
        return nullptr;
    }
    // Not checked for a decoding error here; LoadResizeSave tests the status of the bitmap.
    return std::make_unique<Gdiplus::Bitmap>(bytes.Get());
}

}  // namespace tamo::convserver

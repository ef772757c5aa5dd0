#pragma once
// The converter for pictures (png, jpg, jpeg, gif, tif): exactly one page,
// the picture scaled to the requested size and saved within the budget.
// GDI+ only; no COM, no other program. For a service the picture is read
// from the handle the control object opened as the caller.
#include <windows.h>
#include <gdiplus.h>

#include <atomic>
#include <memory>
#include <string>

#include "convserver/output/PageFolder.h"
#include "convserver/output/PageImageSaver.h"
#include "convserver/threads/CConvThread.h"
#include "platform/ui/ComPtr.h"

namespace tamo::convserver {

class CConvImageThread : public CConvThread {
public:
    // Exit codes of the thread.
    static constexpr LONG kExitDone = 0;
    static constexpr LONG kExitNoSource = 1;
    static constexpr LONG kExitNotConverted = 2;
    static constexpr LONG kExitUnexpected = 100;
    // The failure code of a picture that is not there.
    static constexpr HRESULT kSourceMissing = static_cast<HRESULT>(0xC0040003);
    // No picture file larger than this is read into memory from its handle.
    static constexpr LONGLONG kMaxPictureFileBytes = 256LL * 1024 * 1024;

    // `saver` must outlive the converter.
    explicit CConvImageThread(ConvRequest request, IPageImageSaver& saver = DefaultPageSaver());
    // Waits for the thread; the page file and its folder go with the object.
    ~CConvImageThread() override;

    // Always 1, whatever the state.
    LONG GetPageCount() const override { return 1; }
    // Only page 0, and only once it is final.
    bool GetPageInfo(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const override;

protected:
    LONG Run() override;

private:
    LONG Convert();
    // Loads, scales and saves the page; stores the failure and returns false.
    bool LoadResizeSave();
    // The picture from the document handle; null with the failure stored.
    std::unique_ptr<Gdiplus::Bitmap> LoadFromDocumentHandle(ui::ComPtr<IStream>& bytes);

    IPageImageSaver& m_saver;
    // Our duplicate of the request's document handle, or none.
    HANDLE m_document = INVALID_HANDLE_VALUE;
    std::unique_ptr<PageFolder> m_folder;
    LONG m_width;
    LONG m_height;
    std::wstring m_pagePath;
    std::wstring m_pageTitle;
    std::atomic<bool> m_done{false};
};

}  // namespace tamo::convserver

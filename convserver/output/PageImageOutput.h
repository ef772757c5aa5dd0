#pragma once
// The last step of every converter: a page picture brought to the requested
// size and written as a page file within the client's byte budget. The
// budget loop lowers the JPEG quality (and turns any other type into JPEG)
// until the file fits; the budget is a target, not a guarantee.
#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <string>

#include "convserver/output/PageImageSaver.h"
#include "convserver/threads/CConvThread.h"

namespace tamo::convserver {

// Quality bounds of the budget loop.
constexpr ULONG kStartJpegQuality = 100;
constexpr ULONG kLowestJpegQuality = 10;

// What a converter was asked for.
struct PageTarget {
    LONG width = 0;
    LONG height = 0;
    int imageType = 0;
    LONG budgetBytes = 0;
};

// Saves `image` as `path` + "." + `extension`, then again as JPEG with less
// quality while the file is over `budgetBytes` (below 1: no budget). On
// success `path` names the file that stays; on failure nothing is left and
// `path` is the base name again.
bool SaveImageWithBudget(Gdiplus::Image& image, const std::wstring& extension, std::wstring& path,
                         LONG budgetBytes, IPageImageSaver& saver = DefaultPageSaver());

// A new bitmap of width x height in `format` with the whole of `source`
// drawn into it (high-quality bicubic). Null with `errorText` set on failure.
std::unique_ptr<Gdiplus::Bitmap> ResizeImage(Gdiplus::Image& source, LONG width, LONG height,
                                             Gdiplus::PixelFormat format, std::wstring& errorText);

// A rendered page resized by the rendered-page rule and saved with the
// budget; `path` is the base name in and the page file out, `size` the drawn
// size. E_FAIL with `errorText` on failure.
HRESULT ConvertPageImage(Gdiplus::Bitmap& page, const PageTarget& target, std::wstring& path, PageSize& size,
                         std::wstring& errorText, IPageImageSaver& saver = DefaultPageSaver());

// Turns a saved portrait page a quarter turn when `degrees` is 90. The
// turned page replaces the old file: `path` and `size` change together, and
// only when the new file was written.
bool RotatePageImage(PageSize& size, int degrees, std::wstring& path, const PageTarget& target,
                     IPageImageSaver& saver = DefaultPageSaver());

// The size of a file; false when it cannot be read.
bool FileSizeBytes(const std::wstring& path, ULONGLONG& sizeBytes);

}  // namespace tamo::convserver

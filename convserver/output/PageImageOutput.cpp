/*
 * Brings a rendered page to its final size, saves it within a byte budget and can turn the saved
 * page afterwards. ConvertPageImage draws the page into a new bitmap and passes it to
 * SaveImageWithBudget, which saves, measures and saves again. RotatePageImage works on the file,
 * not on the bitmap, so it needs the path that a successful save has filled in, and its result
 * goes through the same budget loop. The path parameter changes meaning on the way: base name in,
 * full file name out.
 */
#include "convserver/output/PageImageOutput.h"

#include "convserver/common/ImageType.h"
#include "convserver/common/PageSizeRule.h"

namespace tamo::convserver {

namespace {

constexpr ULONG kSmallQualityStep = 5;
constexpr ULONG kLargeQualityStep = 10;

std::wstring WithoutExtension(const std::wstring& path)
{
    const size_t dot = path.find_last_of(L'.');
    const size_t slash = path.find_last_of(L"\\/");
    // A dot before the last slash belongs to a folder: "a.b\page" stays whole, while
    // "a.b\page1.jpg" becomes "a.b\page1".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

}  // namespace

bool FileSizeBytes(const std::wstring& path, ULONGLONG& sizeBytes)
{
    // Sharing for reading only makes this open fail while a writer still has the file open, so a
    // saver must have closed it before the size is asked for. On failure the size argument is left
    // as it was.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    const bool read = GetFileSizeEx(file, &size) != FALSE;
    CloseHandle(file);
    if (read)
        sizeBytes = static_cast<ULONGLONG>(size.QuadPart);
    return read;
}

bool SaveImageWithBudget(Gdiplus::Image& image, const std::wstring& extension, std::wstring& path,
                         LONG budgetBytes, IPageImageSaver& saver)
{
    const std::wstring base = path;
    std::wstring type = extension;
    ULONG quality = kStartJpegQuality;
    // With a budget of 90,000 bytes, a JPEG of 150,000 at quality 100 is over 120,000 (four
    // thirds), so quality drops by 10 to 90. If that gives 110,000, the next step is 5, to 85.
    for (;;) {
        std::wstring file = base + L"." + type;
        const bool saved =
            type == L"jpg" ? saver.SaveJpeg(image, file, quality) : saver.SaveByType(image, type, file);
        // The path has not been changed yet, so the caller still holds the base name.
        if (!saved)
            return false;
        if (budgetBytes < 1) {
            path = file;
            return true;
        }
        ULONGLONG sizeBytes = 0;
        if (!FileSizeBytes(file, sizeBytes)) {
            DeleteFileW(file.c_str());
            path = base;
            return false;
        }
        const auto budget = static_cast<ULONGLONG>(budgetBytes);
        // At the lowest quality the file is kept even if it is over the budget.
        if (sizeBytes <= budget || quality <= kLowestJpegQuality) {
            path = file;
            return true;
        }
        const ULONG step = sizeBytes <= budget * 4 / 3 ? kSmallQualityStep : kLargeQualityStep;
        // Quality stays a multiple of 5 and is at least 15 here, so the unsigned subtraction
        // cannot wrap. At 15 a step of 10 would give 5, below the bound, so the file at 15 stays
        // although it is too big.
        if (quality - step < kLowestJpegQuality) {
            path = file;
            return true;
        }
        // The next round may use another extension, and the old file would then remain beside the
        // new one.
        DeleteFileW(file.c_str());
        // The step counts for other types as well: a PNG over the budget is next tried as JPEG at
        // 95 or 90, not at 100.
        quality -= step;
        // Only JPEG has a quality to give up.
        type = L"jpg";
    }
}

std::unique_ptr<Gdiplus::Bitmap> ResizeImage(Gdiplus::Image& source, LONG width, LONG height,
                                             Gdiplus::PixelFormat format, std::wstring& errorText)
{
    auto resized = std::make_unique<Gdiplus::Bitmap>(width, height, format);
    // GDI+ objects report a failed construction through their status, not by an exception.
    if (resized->GetLastStatus() != Gdiplus::Ok) {
        errorText = L"Create 2nd bitmap object failed.";
        return nullptr;
    }
    Gdiplus::Graphics graphics(resized.get());
    if (graphics.GetLastStatus() != Gdiplus::Ok) {
        errorText = L"Create graphics object failed.";
        return nullptr;
    }
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    const Gdiplus::Rect whole(0, 0, width, height);
    // The source is stretched to the rectangle; keeping the proportions is up to whoever chose
    // width and height.
    if (graphics.DrawImage(&source, whole) != Gdiplus::Ok) {
        errorText = L"Resize image(bitmap) failed.";
        return nullptr;
    }
    return resized;
}

HRESULT ConvertPageImage(Gdiplus::Bitmap& page, const PageTarget& target, std::wstring& path, PageSize& size,
                         std::wstring& errorText, IPageImageSaver& saver)
{
    const PixelSize drawn = RenderedPageSize(page.GetWidth(), page.GetHeight(), target.width, target.height);
    if (page.GetWidth() == 0 || page.GetHeight() == 0) {
        errorText = L"empty image";
        return E_FAIL;
    }
    // Tested before the size is narrowed to LONG and before a bitmap of that size is allocated.
    if (!PageSizeDrawable(drawn)) {
        errorText = L"The page image would be too large or empty.";
        return E_FAIL;
    }
    const auto width = static_cast<LONG>(drawn.width);
    const auto height = static_cast<LONG>(drawn.height);
    auto resized = ResizeImage(page, width, height, PixelFormat24bppRGB, errorText);
    if (!resized)
        return E_FAIL;
    // Set before the save, so after a failed save it already holds the drawn size.
    size = {width, height};
    if (!SaveImageWithBudget(*resized, ImageTypeExtension(target.imageType), path, target.budgetBytes,
                             saver)) {
        errorText = L"Save image failed.";
        return E_FAIL;
    }
    return S_OK;
}

bool RotatePageImage(PageSize& size, int degrees, std::wstring& path, const PageTarget& target,
                     IPageImageSaver& saver)
{
    // False also means that there was nothing to turn: square and landscape pages are left as they
    // are.
    if (degrees != 90 || size.width >= size.height)
        return false;
    std::unique_ptr<Gdiplus::Bitmap> turned;
    {
        // The page file is released before it is replaced.
        Gdiplus::Bitmap saved(path.c_str());
        if (saved.GetLastStatus() != Gdiplus::Ok)
            return false;
        const INT width = static_cast<INT>(saved.GetWidth());
        const INT height = static_cast<INT>(saved.GetHeight());
        if (width <= 0 || height <= 0)
            return false;
        turned = std::make_unique<Gdiplus::Bitmap>(height, width, PixelFormat32bppARGB);
        if (turned->GetLastStatus() != Gdiplus::Ok)
            return false;
        Gdiplus::Graphics graphics(turned.get());
        // A clockwise quarter turn sends (x, y) to (-y, x), so the picture is drawn above the
        // origin to land inside the bitmap. For a 600 x 800 page the top left corner is drawn at
        // (0, -800) and ends at (800, 0), the top right of the 800 x 600 result.
        if (graphics.GetLastStatus() != Gdiplus::Ok || graphics.RotateTransform(90.0f) != Gdiplus::Ok ||
            graphics.DrawImage(&saved, 0, -height, width, height) != Gdiplus::Ok)
            return false;
    }
    OutputDebugStringW(L"rotate image");
    // The added "r" gives the turned page its own name, so the old file survives if this save
    // fails. The local path also keeps the caller's path unchanged until then.
    std::wstring turnedPath = WithoutExtension(path) + L"r";
    if (!SaveImageWithBudget(*turned, ImageTypeExtension(target.imageType), turnedPath, target.budgetBytes,
                             saver))
        return false;
    DeleteFileW(path.c_str());
    path = turnedPath;
    std::swap(size.width, size.height);
    return true;
}

}  // namespace tamo::convserver

/*
 * Converts between GDI bitmaps and packed device-independent bitmaps, writes those to BMP files,
 * copies parts of the screen and loads bitmap resources. A packed DIB is one movable global block
 * with a 40-byte header, the colour table and the pixel rows. BitmapToDib builds it, SaveDibToFile
 * writes it behind a file header, and FreeDib releases it. DibPaletteSize and ImageBytes supply
 * the sizes from which the offsets and the bounds checks are worked out. Returned bitmaps and
 * palettes belong to the caller, who deletes them with DeleteObject.
 */
#include "uikit/system/DibUtils.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ui/AppModule.h"

namespace {

// The window library's current resource instance; the program module until
// the start-up has set one up.
HMODULE CurrentResourceModule()
{
    HMODULE module = tamo::ui::Module().GetResourceInstance();
    return module ? module : GetModuleHandleA(nullptr);
}

constexpr DWORD kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);  // 40
constexpr DWORD kCoreHeaderBytes = sizeof(BITMAPCOREHEADER);  // 12
constexpr DWORD kMaxPaletteEntries = 256;

// Bytes of the pixel rows of an uncompressed image; 64-bit so that the sizes
// of a header read from a resource cannot wrap.
std::uint64_t ImageBytes(const BITMAPINFOHEADER& header)
{
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes a row. A negative width counts as 0.
    const std::uint64_t width = header.biWidth < 0 ? 0 : static_cast<std::uint64_t>(header.biWidth);
    // A negative height marks a top-down image and counts by its magnitude. It is widened before
    // the sign is changed, because the smallest 32-bit value has no positive counterpart in 32
    // bits.
    const std::uint64_t height =
        header.biHeight < 0 ? -static_cast<std::int64_t>(header.biHeight) : header.biHeight;
    return ((header.biBitCount * width + 31) / 32) * 4 * height;
}

// Takes bitsPerPixel by reference because a depth of 0 is replaced by the one the compression
// implies: 4 for BI_RLE4, 8 for BI_RLE8. A depth of 0 with any other compression is refused, as
// are 16 and 32 bits.
bool AcceptedFormat(WORD& bitsPerPixel, DWORD compression)
{
    switch (bitsPerPixel) {
        case 1:
        case 24:
            return compression == BI_RGB;
        case 4:
            return compression == BI_RGB || compression == BI_RLE4;
        case 8:
            return compression == BI_RGB || compression == BI_RLE8;
        case 0:
            if (compression == BI_RLE4)
                bitsPerPixel = 4;
            else if (compression == BI_RLE8)
                bitsPerPixel = 8;
            else
                return false;
            return true;
        default:
            return false;
    }
}

}  // namespace

// Returns bytes, not entries. Both header kinds start with their own size in a DWORD, which tells
// them apart before any other field is read.
WORD DibPaletteSize(const void* header)
{
    DWORD headerBytes = *static_cast<const DWORD*>(header);
    // The old core header has no colour count, so the depth alone decides. Its entries have 3
    // bytes: 8 bits give 256 * 3 = 768.
    if (headerBytes == kCoreHeaderBytes) {
        WORD bits = static_cast<const BITMAPCOREHEADER*>(header)->bcBitCount;
        switch (bits) {
            case 1:
                return 2 * sizeof(RGBTRIPLE);
            case 4:
                return 16 * sizeof(RGBTRIPLE);
            case 8:
                return 256 * sizeof(RGBTRIPLE);
            default:
                return 0;
        }
    }
    const auto* info = static_cast<const BITMAPINFOHEADER*>(header);
    // An explicit count takes precedence over the depth: an 8-bit image with 16 colours used has a
    // table of 16 * 4 = 64 bytes, not 1024.
    if (info->biClrUsed != 0)
        return static_cast<WORD>(info->biClrUsed * sizeof(RGBQUAD));
    switch (info->biBitCount) {
        case 1:
            return 2 * sizeof(RGBQUAD);
        case 4:
            return 16 * sizeof(RGBQUAD);
        case 8:
            return 256 * sizeof(RGBQUAD);
        default:
            return 0;
    }
}

HPALETTE CreateSystemPalette()
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return nullptr;
    // 8 bits give 1 << 8 = 256 entries and 24 bits are held at 256, while 32 bits leave a
    // remainder of 0 and so a single entry.
    int bits = (GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL)) % 32;
    // A logical palette counts its entries in a WORD and the system palette of
    // a palette device holds at most 256; deeper screens have none to copy.
    DWORD entries = bits > 8 ? kMaxPaletteEntries : DWORD{1} << bits;
    // Zero-filled, so entries the system does not supply stay black. LOGPALETTE already contains
    // one entry, so the block is slightly larger than needed.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(entries);
    GetSystemPaletteEntries(screen, 0, entries, palette->palPalEntry);
    ReleaseDC(nullptr, screen);
    return CreatePalette(palette);
}

// Calls GetDIBits twice: first without a pixel buffer to complete the header and learn the image
// size, then, with the block grown to fit, for the pixels. Returns null on failure with nothing
// left allocated; on success the caller frees the unlocked block with FreeDib.
HGLOBAL BitmapToDib(HBITMAP bitmap, WORD bitsPerPixel, DWORD compression, HPALETTE palette)
{
    if (!bitmap || !AcceptedFormat(bitsPerPixel, compression))
        return nullptr;
    BITMAP info;
    if (!GetObjectA(bitmap, sizeof info, &info))
        return nullptr;

    BITMAPINFOHEADER header = {};
    header.biSize = kInfoHeaderBytes;
    header.biWidth = info.bmWidth;
    // Positive, so the rows are stored bottom-up.
    header.biHeight = info.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = bitsPerPixel;
    header.biCompression = compression;
    const DWORD tableBytes = DibPaletteSize(&header);

    // GetDIBits may write a full 256-entry colour table, so the block always has
    // room for one while the header is being filled in.
    HGLOBAL dib = GlobalAlloc(GHND, kInfoHeaderBytes + 256 * sizeof(RGBQUAD));
    if (!dib)
        return nullptr;
    auto* dibHeader = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    *dibHeader = header;
    HDC screen = GetDC(nullptr);
    BOOL sized = GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), nullptr,
                           reinterpret_cast<BITMAPINFO*>(dibHeader), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (!sized) {
        GlobalUnlock(dib);
        GlobalFree(dib);
        return nullptr;
    }
    // The size may be left at 0, in which case the uncompressed size is computed instead.
    if (dibHeader->biSizeImage == 0)
        dibHeader->biSizeImage = static_cast<DWORD>(ImageBytes(*dibHeader));
    // An 8-bit image of 100 x 50 pixels takes 40 + 1024 + 100 * 50 = 6064 bytes.
    const DWORD totalBytes = kInfoHeaderBytes + tableBytes + dibHeader->biSizeImage;
    GlobalUnlock(dib);

    // Never goes below the 1064 bytes for header and full colour table: a 24-bit 10 x 10 image
    // needs only 40 + 320 = 360, but GetDIBits may still write a table. The block is unlocked
    // first because it may move, which is why dibHeader is fetched again afterwards.
    HGLOBAL grown = GlobalReAlloc(dib,
                                  totalBytes < kInfoHeaderBytes + 256 * sizeof(RGBQUAD)
                                      ? kInfoHeaderBytes + 256 * sizeof(RGBQUAD)
                                      : totalBytes,
                                  GMEM_MOVEABLE);
    // A failed reallocation leaves the old block valid, so it still has to be freed here.
    if (!grown) {
        GlobalFree(dib);
        return nullptr;
    }
    dib = grown;
    dibHeader = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));

    // The two kinds of device context are given back differently below: one from GetDC with
    // ReleaseDC, one from CreateDCA with DeleteDC.
    HDC dc = palette ? GetDC(nullptr) : CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HPALETTE oldPalette = nullptr;
    if (palette) {
        // Selected and realized before the conversion, because on a palette device GetDIBits
        // interprets the bitmap's colours through the palette selected in the context.
        oldPalette = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    BYTE* bits = reinterpret_cast<BYTE*>(dibHeader) + kInfoHeaderBytes + tableBytes;
    int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), bits,
                          reinterpret_cast<BITMAPINFO*>(dibHeader), DIB_RGB_COLORS);
    if (palette) {
        // The old palette goes back before the context is released, so that the caller's palette
        // is no longer selected anywhere and can be deleted.
        SelectPalette(dc, oldPalette, TRUE);
        RealizePalette(dc);
        ReleaseDC(nullptr, dc);
    } else {
        DeleteDC(dc);
    }
    GlobalUnlock(dib);
    if (lines == 0) {
        GlobalFree(dib);
        return nullptr;
    }
    return dib;
}

int SaveDibToFile(HGLOBAL dib, const char* path)
{
    if (!dib)
        return kSaveDibNoDib;
    // CREATE_ALWAYS empties an existing file at this point, before the block has been looked at.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kSaveDibWriteFailed;
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    if (!header) {
        CloseHandle(file);
        return kSaveDibLockFailed;
    }
    int result = kSaveDibOk;
    if (header->biSize == kInfoHeaderBytes) {
        const DWORD tableBytes = DibPaletteSize(header);
        DWORD imageBytes;
        // The length of run-length data cannot be derived from width and height, so the header's
        // value is taken. For other images it is computed and also stored in the caller's block,
        // so the header written to the file agrees with the pixels.
        if (header->biCompression == BI_RLE8 || header->biCompression == BI_RLE4) {
            imageBytes = header->biSizeImage;
        } else {
            imageBytes = static_cast<DWORD>(ImageBytes(*header));
            header->biSizeImage = imageBytes;
        }
        const DWORD dibBytes = kInfoHeaderBytes + tableBytes + imageBytes;
        // The header must not announce more than the block holds.
        if (GlobalSize(dib) < dibBytes) {
            result = kSaveDibWriteFailed;
        } else {
            BITMAPFILEHEADER fileHeader = {};
            fileHeader.bfType = 0x4D42;  // "BM"
            // For a 24-bit 2 x 2 image the rows take 8 bytes each, so bfSize is 14 + 40 + 16 = 70
            // and the pixels start at 54.
            fileHeader.bfSize = sizeof fileHeader + dibBytes;
            fileHeader.bfOffBits = sizeof fileHeader + kInfoHeaderBytes + tableBytes;
            // Headers and pixels go out in a single write, so one comparison of the byte count
            // detects a short write.
            std::vector<BYTE> bytes(sizeof fileHeader + dibBytes);
            std::memcpy(bytes.data(), &fileHeader, sizeof fileHeader);
            std::memcpy(bytes.data() + sizeof fileHeader, header, dibBytes);
            DWORD written = 0;
            if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
                written != bytes.size())
                result = kSaveDibWriteFailed;
        }
    }
    GlobalUnlock(dib);
    CloseHandle(file);
    return result;
}

void FreeDib(HGLOBAL dib)
{
    if (dib)
        GlobalFree(dib);
}

// Clips the rectangle to the display's HORZRES by VERTRES area before copying. On a 1920 x 1080
// screen, left -10, top 20, right 100, bottom 2000 becomes 100 x 1060 pixels from (0, 20). Returns
// null when nothing is left.
HBITMAP CopyScreenToBitmap(const RECT& rect)
{
    if (IsRectEmpty(&rect))
        return nullptr;
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen)
        return nullptr;
    const int screenWidth = GetDeviceCaps(screen, HORZRES);
    const int screenHeight = GetDeviceCaps(screen, VERTRES);
    const int left = rect.left < 0 ? 0 : rect.left;
    const int top = rect.top < 0 ? 0 : rect.top;
    const int width = (rect.right < screenWidth ? rect.right : screenWidth) - left;
    const int height = (rect.bottom < screenHeight ? rect.bottom : screenHeight) - top;
    HBITMAP bitmap = nullptr;
    if (width > 0 && height > 0) {
        HDC memory = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, width, height);
        if (memory && bitmap) {
            // The previous bitmap is selected back after the copy, so the returned one is not tied
            // to a context that is about to be deleted.
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY);
            SelectObject(memory, old);
        }
        if (memory)
            DeleteDC(memory);
    }
    DeleteDC(screen);
    return bitmap;
}

// Copies a resource image of 24 bits or more into a new DIB section. The pointer stored in pixels
// refers to the section's own memory and is valid only while the bitmap exists. Both out
// parameters may be null, and neither is written on failure.
HBITMAP LoadDibSectionFromResource(HMODULE module, LPCSTR name, void** pixels, bool* is32Bit)
{
    HRSRC found = FindResourceA(module, name, reinterpret_cast<LPCSTR>(RT_BITMAP));
    if (!found)
        return nullptr;
    const DWORD resourceBytes = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const auto* header = loaded ? static_cast<const BITMAPINFOHEADER*>(LockResource(loaded)) : nullptr;
    // The resource's length is tested before biSize is read, so a resource too short for a header
    // is refused unread. The locked data belongs to the module and needs no release on these
    // returns.
    if (!header || resourceBytes < kInfoHeaderBytes || header->biSize < kInfoHeaderBytes)
        return nullptr;
    if (header->biBitCount < 24 || header->biWidth <= 0 || header->biHeight == 0)
        return nullptr;

    // The pixels follow the header and a colour table of biClrUsed entries. The
    // whole stored image is copied, also when biSizeImage is 0.
    const std::uint64_t pixelOffset = std::uint64_t{header->biSize} + std::uint64_t{header->biClrUsed} * 4;
    // A 32-bit 16 x 16 image without a colour table starts at 40 and has 1024 bytes, so the
    // resource must hold at least 1064. The check comes before the section is created and keeps
    // the copy below inside the resource.
    const std::uint64_t imageBytes = ImageBytes(*header);
    if (pixelOffset + imageBytes > resourceBytes)
        return nullptr;

    void* sectionPixels = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP section = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS,
                                       &sectionPixels, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!section || !sectionPixels) {
        if (section)
            DeleteObject(section);
        return nullptr;
    }
    // The section was created from the same header, so row padding and row order agree and one
    // straight copy is enough.
    std::memcpy(sectionPixels, reinterpret_cast<const BYTE*>(header) + pixelOffset, imageBytes);
    if (pixels)
        *pixels = sectionPixels;
    if (is32Bit)
        *is32Bit = header->biBitCount == 32;
    return section;
}

// Returns null for images below 24 bits, as the loader it calls refuses them.
HBITMAP LoadBitmapResource(WORD id)
{
    return LoadDibSectionFromResource(CurrentResourceModule(), MAKEINTRESOURCEA(id), nullptr, nullptr);
}

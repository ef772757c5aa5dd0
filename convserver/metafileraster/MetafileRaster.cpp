/*
 * Turns an enhanced metafile on disk into a 24-bit BMP file. The exported entry hands both paths
 * to Rasterize, which loads the metafile into memory, takes the picture size from its header, has
 * the records checked, plays them into a memory bitmap and writes that out. The order matters: GDI
 * is given the bytes only after the header and the records have passed. Failures travel up as
 * exceptions and end at the entry, which deletes the output file and returns 0.
 */
#include "convserver/metafileraster/MetafileRaster.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convserver/metafileraster/EmfRasterSize.h"
#include "platform/image/ImageError.h"
#include "platform/image/MetafileRecords.h"

namespace {

using tamo::metafileraster::MetafileError;

// Slides exported by an office application stay far below this.
constexpr LONGLONG kMaxMetafileBytes = LONGLONG{64} << 20;

// Closes the file on every way out, a throw included. It cannot be copied, because two owners
// would close the same handle twice. CreateFileW reports failure as INVALID_HANDLE_VALUE, not
// null, so that is the value tested.
class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

std::vector<uint8_t> ReadMetafileBytes(const wchar_t* path)
{
    Handle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        throw MetafileError("The metafile cannot be opened.");
    LARGE_INTEGER size{};
    // The cap of 67,108,864 bytes also keeps the size within the DWORD that ReadFile takes.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 || size.QuadPart > kMaxMetafileBytes)
        throw MetafileError("The metafile is too large.");
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file skips the read and comes back as an empty vector, so the header check has to
    // reject it. A short read counts as a failure.
    if (!bytes.empty() &&
        (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size()))
        throw MetafileError("The metafile cannot be read.");
    return bytes;
}

void WriteBitmapFile(const wchar_t* path, const BITMAPINFOHEADER& info, const void* bits, DWORD bitsBytes)
{
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;  // "BM"
    // The pixels follow both headers directly, at byte 14 + 40 = 54, because a 24-bit bitmap has
    // no colour table.
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    header.bfSize = header.bfOffBits + bitsBytes;
    Handle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        throw MetafileError("The bitmap file cannot be created.");
    DWORD written = 0;
    // The chain writes in file order and stops at the first failure; a write that succeeds but
    // stores fewer bytes fails too.
    const bool ok = WriteFile(file.Get(), &header, sizeof header, &written, nullptr) &&
                    written == sizeof header &&
                    WriteFile(file.Get(), &info, sizeof info, &written, nullptr) && written == sizeof info &&
                    WriteFile(file.Get(), bits, bitsBytes, &written, nullptr) && written == bitsBytes;
    if (!ok)
        throw MetafileError("The bitmap file cannot be written.");
}

void Rasterize(const wchar_t* emfPath, const wchar_t* bmpPath)
{
    const std::vector<uint8_t> bytes = ReadMetafileBytes(emfPath);
    const auto size = tamo::metafileraster::ReadEmfRasterSize(bytes.data(), bytes.size());
    // GDI spins forever on a record of size 0: it sees only walked records.
    size_t statedBytes = 0;
    try {
        statedBytes = tamo::image::MetafileRecords::CheckEnhanced(bytes.data(), bytes.size());
    } catch (const tamo::image::ImageError& e) {
        throw MetafileError(std::string("The metafile is damaged: ") + e.what());
    }
    // Only the length returned by the record check is passed on, so bytes behind it never reach
    // GDI.
    HENHMETAFILE metafile = SetEnhMetaFileBits(static_cast<UINT>(statedBytes), bytes.data());
    if (!metafile)
        throw MetafileError("The metafile cannot be loaded.");

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = size.width;
    // A positive height means bottom-up rows, the order a BMP file stores, so the bits can be
    // written without flipping.
    info.biHeight = size.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // A picture 101 pixels wide has 303 bytes per row, padded to 304; with 50 rows that makes
    // 15,200 bytes.
    const auto bitsBytes = static_cast<DWORD>(tamo::metafileraster::BitmapRowBytes(size.width) * size.height);
    info.biSizeImage = bitsBytes;

    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap =
        dc ? CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0)
           : nullptr;
    bool played = false;
    if (bitmap && bits) {
        const HGDIOBJ old = SelectObject(dc, bitmap);
        const RECT all{0, 0, size.width, size.height};
        // Records need not paint a background; whatever they leave uncovered stays white.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        played = PlayEnhMetaFile(dc, metafile, &all) != FALSE;
        // GDI may batch drawing calls. The pixels are read straight through the pointer later, so
        // the batch has to be finished first.
        GdiFlush();
        // A bitmap cannot be deleted while it is selected into a device context.
        SelectObject(dc, old);
    }
    DeleteEnhMetaFile(metafile);
    try {
        if (!bitmap || !bits)
            throw MetafileError("The bitmap cannot be made.");
        if (!played)
            throw MetafileError("The metafile cannot be played.");
        // The bits belong to the DIB section, so the file is written before the bitmap is deleted.
        WriteBitmapFile(bmpPath, info, bits, bitsBytes);
    } catch (...) {
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
        throw;
    }
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace

extern "C" int __cdecl RasterizeMetafile(const wchar_t* emfPath, const wchar_t* bmpPath)
{
    if (!emfPath || !bmpPath)
        return 0;
    // No exception may cross the C interface. The output path is deleted even when the failure
    // came before anything was written there, so an older file of that name goes too.
    try {
        Rasterize(emfPath, bmpPath);
        return 1;
    } catch (...) {
        DeleteFileW(bmpPath);
        return 0;
    }
}

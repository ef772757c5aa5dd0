/*
 * Turns encoded bytes or ready pixels into a Picture and draws it into a device context. Metafile
 * bytes have their records checked, then become a GDI handle whose pixel size is worked out from
 * the display's resolution; other bytes are decoded to an Image. Render plays the handle or draws
 * the pixels, and ToImage goes through Render to turn a metafile into pixels. Copies of a Picture
 * share the handle, which is deleted with the last of them.
 */
#include "platform/image/Picture.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/image/GdiImage.h"
#include "platform/image/ImageCodec.h"
#include "platform/image/ImageError.h"
#include "platform/image/MetafileRecords.h"

namespace tamo::image {

namespace {

// The header in front of a placeable Windows metafile: key, handle, the
// bounding box in metafile units, the units per inch, reserved, checksum.
constexpr size_t kPlaceableHeaderBytes = 22;
// HIMETRIC units are hundredths of a millimetre, and an inch is 25.4 mm.
constexpr int kHimetricPerInch = 2540;

// Signed, because the box edges of a placeable header may be negative: bytes FF FF give -1, not
// 65535.
int16_t ReadLe16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

// The display's dots per inch, across and down.
void DisplayResolution(int& across, int& down)
{
    HDC screen = GetDC(nullptr);
    across = GetDeviceCaps(screen, LOGPIXELSX);
    down = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // The callers multiply by these values, so a 0 would shrink each metafile to nothing; 96 is
    // the Windows resolution at 100% scaling.
    if (across <= 0)
        across = 96;
    if (down <= 0)
        down = 96;
}

[[noreturn]] void Corrupt(const char* what)
{
    throw ImageError(ImageErrorCode::kCorrupt, what);
}

}  // namespace

Picture Picture::FromBytes(const uint8_t* bytes, size_t sizeBytes)
{
    switch (SniffFormat(bytes, sizeBytes)) {
        case ImageFormat::kEmf:
            return FromEnhancedMetafile(bytes, sizeBytes);
        case ImageFormat::kWmf:
            return FromWindowsMetafile(bytes, sizeBytes);
        default: {
            // Formats other than the two metafiles, unknown ones included, are left to
            // DecodeImage. FromImage labels its result kBmp, so the sniffed format is put in
            // afterwards.
            Picture picture = FromImage(DecodeImage(bytes, sizeBytes));
            picture.m_format = SniffFormat(bytes, sizeBytes);
            return picture;
        }
    }
}

Picture Picture::FromImage(Image image)
{
    Picture picture;
    picture.m_format = ImageFormat::kBmp;
    picture.m_width = image.Width();
    picture.m_height = image.Height();
    const uint8_t* bits = image.Bits();
    // Byte 3 of a pixel is its alpha. The scan ends at the first value below 255, so an opaque
    // picture is read to its end.
    for (size_t i = 3; i < image.SizeBytes() && !picture.m_translucent; i += Image::kBytesPerPixel)
        picture.m_translucent = bits[i] != 0xFF;
    // Moved last, as the size and the alpha scan above still read from the image.
    picture.m_image = std::move(image);
    return picture;
}

// Takes over the handle. It goes into the shared pointer before CheckSize runs, so a throw from
// there still deletes it.
Picture Picture::FromMetafile(HENHMETAFILE metafile, ImageFormat format, int32_t width, int32_t height)
{
    if (metafile == nullptr)
        Corrupt("damaged metafile");
    Picture picture;
    picture.m_metafile.reset(metafile, DeleteEnhMetaFile);
    Image::CheckSize(width, height);
    picture.m_format = format;
    picture.m_width = width;
    picture.m_height = height;
    return picture;
}

Picture Picture::FromEnhancedMetafile(const uint8_t* bytes, size_t sizeBytes)
{
    // GDI takes the length as a UINT, and the cast below would cut a larger one.
    if (sizeBytes > std::numeric_limits<UINT>::max())
        Corrupt("metafile too large");
    // GDI sees only metafiles whose every record has been walked.
    const size_t statedBytes = MetafileRecords::CheckEnhanced(bytes, sizeBytes);
    ENHMETAHEADER header{};
    // Copied rather than cast, so the bytes need no alignment. The copy stops at the stated
    // length, and header fields beyond it stay zero.
    std::memcpy(&header, bytes, std::min(sizeof header, statedBytes));
    HENHMETAFILE metafile = SetEnhMetaFileBits(static_cast<UINT>(statedBytes), bytes);
    int across = 0;
    int down = 0;
    DisplayResolution(across, down);
    // The frame is in hundredths of a millimetre, both edges inclusive.
    const int64_t width = (int64_t{header.rclFrame.right} - header.rclFrame.left) * across / kHimetricPerInch;
    // The edges are subtracted in 64 bits because their difference may not fit in 32. A frame
    // 29700 units high at 96 dots per inch gives 29700 * 96 / 2540 = 1122 pixels, the fraction
    // dropped.
    const int64_t height = (int64_t{header.rclFrame.bottom} - header.rclFrame.top) * down / kHimetricPerInch;
    // Tested while still 64-bit, before the casts below could cut the value. Nothing owns the
    // handle yet, so it is deleted by hand before CheckSize is called. With a good size, a null
    // handle goes on to FromMetafile, which refuses it.
    if (width < 1 || height < 1 || width > Image::kMaxSidePixels || height > Image::kMaxSidePixels) {
        if (metafile != nullptr)
            DeleteEnhMetaFile(metafile);
        Image::CheckSize(width, height);
    }
    return FromMetafile(metafile, ImageFormat::kEmf, static_cast<int32_t>(width),
                        static_cast<int32_t>(height));
}

Picture Picture::FromWindowsMetafile(const uint8_t* bytes, size_t sizeBytes)
{
    if (sizeBytes > std::numeric_limits<UINT>::max())
        Corrupt("metafile too large");
    int across = 0;
    int down = 0;
    DisplayResolution(across, down);
    METAFILEPICT picture{MM_ANISOTROPIC, 0, 0, nullptr};
    int64_t width = 0;
    int64_t height = 0;
    const uint8_t* records = bytes;
    size_t recordBytes = sizeBytes;
    // A bare WMF begins with type 1 or 2, so the first byte is enough to tell the two forms apart.
    const bool placeable = sizeBytes > 0 && bytes[0] == 0xD7;
    if (placeable) {
        if (sizeBytes < kPlaceableHeaderBytes + MetafileRecords::kWindowsHeaderBytes)
            Corrupt("truncated metafile");
        const int64_t boxWidth = int64_t{ReadLe16(bytes + 10)} - ReadLe16(bytes + 6);
        const int64_t boxHeight = int64_t{ReadLe16(bytes + 12)} - ReadLe16(bytes + 8);
        // The cast undoes the sign ReadLe16 gives to values above 32767.
        const int64_t unitsPerInch = static_cast<uint16_t>(ReadLe16(bytes + 14));
        if (unitsPerInch == 0 || boxWidth <= 0 || boxHeight <= 0)
            Corrupt("metafile without a size");
        // A box of 2880 units at 1440 per inch is 2 inches: 192 pixels at 96 dots per inch, and an
        // extent of 5080 HIMETRIC units below.
        width = boxWidth * across / unitsPerInch;
        height = boxHeight * down / unitsPerInch;
        // Checked before a GDI handle exists, so a throw here has nothing to release.
        Image::CheckSize(width, height);
        picture.xExt = static_cast<LONG>(boxWidth * kHimetricPerInch / unitsPerInch);
        picture.yExt = static_cast<LONG>(boxHeight * kHimetricPerInch / unitsPerInch);
        // CheckWindows and GDI both expect the standard header first, so pointer and length move
        // past the placeable one together.
        records += kPlaceableHeaderBytes;
        recordBytes -= kPlaceableHeaderBytes;
    }
    // GDI sees only metafiles whose every record has been walked.
    const size_t statedBytes = MetafileRecords::CheckWindows(records, recordBytes);
    HENHMETAFILE metafile =
        SetWinMetaFileBits(static_cast<UINT>(statedBytes), records, nullptr, placeable ? &picture : nullptr);
    if (metafile == nullptr)
        Corrupt("damaged metafile");
    if (!placeable) {
        // Without a placeable header the converted drawing's frame gives the size.
        ENHMETAHEADER header{};
        GetEnhMetaFileHeader(metafile, sizeof header, &header);
        width = (int64_t{header.rclFrame.right} - header.rclFrame.left) * across / kHimetricPerInch;
        height = (int64_t{header.rclFrame.bottom} - header.rclFrame.top) * down / kHimetricPerInch;
        // As in FromEnhancedMetafile, the handle has no owner yet and must be deleted before
        // CheckSize is called.
        if (width < 1 || height < 1 || width > Image::kMaxSidePixels || height > Image::kMaxSidePixels) {
            DeleteEnhMetaFile(metafile);
            Image::CheckSize(width, height);
        }
    }
    return FromMetafile(metafile, ImageFormat::kWmf, static_cast<int32_t>(width),
                        static_cast<int32_t>(height));
}

bool Picture::Render(HDC dc, const RECT& target) const
{
    if (dc == nullptr || IsEmpty())
        return false;
    // GDI scales the drawing to the target itself, so the stored pixel size plays no part here.
    if (m_metafile)
        return PlayEnhMetaFile(dc, m_metafile.get(), &target) != FALSE;
    if (m_translucent)
        BlendImage(dc, m_image, target);
    else
        StretchImage(dc, m_image, target);
    return true;
}

}  // namespace tamo::image

namespace tamo::image {

Image Picture::ToImage() const
{
    // An empty picture has no metafile either, so it returns its empty image here.
    if (!m_metafile)
        return m_image;
    Image image(m_width, m_height);
    // White at full alpha shows wherever the drawing leaves its frame uncovered.
    image.Fill(0xFFFFFFFFu);
    HBITMAP bitmap = ImageToBitmap(image);
    HDC memory = CreateCompatibleDC(nullptr);
    bool drawn = false;
    if (bitmap != nullptr && memory != nullptr) {
        // Drawing lands in the bitmap only while it is selected. The previous object goes back
        // before the DC is deleted and the bitmap is read or freed, as GDI will not delete a
        // bitmap still selected into a DC.
        HGDIOBJ previous = SelectObject(memory, bitmap);
        drawn = Render(memory, RECT{0, 0, m_width, m_height});
        SelectObject(memory, previous);
    }
    if (memory != nullptr)
        DeleteDC(memory);
    // A bitmap or DC that could not be made and a failed Render all end here, with the DC already
    // released.
    if (!drawn) {
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        throw ImageError(ImageErrorCode::kCorrupt, "the metafile cannot be drawn");
    }
    Image result = ImageFromBitmap(bitmap);
    DeleteObject(bitmap);
    return result;
}

}  // namespace tamo::image

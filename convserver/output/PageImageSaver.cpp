/*
 * Writes a picture to a page file, always through a CFileStream. JPEG takes one route: the pixels
 * are copied out of GDI+, encoded in memory and written in pieces. Other types take the second: an
 * encoder is looked up by MIME type and GDI+ saves into the stream itself. Either way the result
 * is a plain true or false, and a file whose writing failed is deleted. GDI+ must already be
 * running when these methods are called.
 */
#include "convserver/output/PageImageSaver.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "convserver/output/CFileStream.h"
#include "platform/image/Image.h"
#include "platform/image/JpegCodec.h"

namespace tamo::convserver {

namespace {

// Longest extension that forms a MIME type.
constexpr size_t kMaxExtensionChars = 64;

bool SaveThroughStream(Gdiplus::Image& image, const std::wstring& path, const CLSID& encoder,
                       const Gdiplus::EncoderParameters* parameters)
{
    CFileStream* stream = CFileStream::Create();
    if (!stream)
        return false;
    bool saved = false;
    if (SUCCEEDED(stream->CreateForWrite(path.c_str())))
        saved = image.Save(stream, &encoder, parameters) == Gdiplus::Ok;
    // The file is complete and closed once the last reference goes.
    stream->Release();
    // This has to follow the release: the stream opens its file without delete sharing, so
    // deleting it while open would fail.
    if (!saved)
        DeleteFileW(path.c_str());
    return saved;
}

// Bytes of length 0 skip the loop and leave an empty file, which counts as success.
bool WriteThroughStream(const std::wstring& path, const std::string& bytes)
{
    CFileStream* stream = CFileStream::Create();
    if (!stream)
        return false;
    bool written = SUCCEEDED(stream->CreateForWrite(path.c_str()));
    for (size_t offset = 0; written && offset < bytes.size();) {
        // Pieces hold at most 1,048,576 bytes: 2,500,000 bytes go out as two full pieces and one
        // of 402,848.
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - offset, 1u << 20));
        ULONG done = 0;
        // A stream may take less than it was offered, so the offset moves by what was really
        // written. Demanding progress keeps the loop from running forever.
        written = stream->Write(bytes.data() + offset, chunk, &done) == S_OK && done > 0;
        offset += done;
    }
    stream->Release();
    if (!written)
        DeleteFileW(path.c_str());
    return written;
}

// The picture's pixels in the picture kit's layout (blue, green, red, alpha).
bool CopyPixels(Gdiplus::Image& source, tamo::image::Image& pixels)
{
    const auto width = static_cast<INT>(source.GetWidth());
    const auto height = static_cast<INT>(source.GetHeight());
    // Checked before the canvas is allocated. A width or height too large for INT turns negative
    // in the cast and is refused here as well.
    if (width <= 0 || height <= 0 || width > tamo::image::Image::kMaxSidePixels ||
        height > tamo::image::Image::kMaxSidePixels)
        return false;
    Gdiplus::Bitmap canvas(width, height, PixelFormat32bppARGB);
    {
        // The inner block ends the Graphics object before the bitmap is locked, so that its
        // drawing is finished when the pixels are read.
        Gdiplus::Graphics graphics(&canvas);
        if (graphics.GetLastStatus() != Gdiplus::Ok ||
            graphics.DrawImage(&source, Gdiplus::Rect(0, 0, width, height)) != Gdiplus::Ok)
            return false;
    }
    const Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData data{};
    if (canvas.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return false;
    pixels = tamo::image::Image(width, height);
    // Rows are copied one at a time because the two buffers may pad their rows differently. The
    // row number is widened first, so the offset is not computed in 32 bits on a 64-bit build.
    for (INT y = 0; y < height; ++y)
        std::memcpy(pixels.Row(y),
                    static_cast<const unsigned char*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                    pixels.StrideBytes());
    canvas.UnlockBits(&data);
    pixels.MakeOpaque();
    return true;
}

}  // namespace

// Returns the encoder's index, or -1 if none fits; the CLSID is written only on a match. The
// comparison is exact, so the case of the letters counts.
int GdiplusPageSaver::GetEncoderClsid(const std::wstring& mimeType, CLSID& clsid)
{
    UINT count = 0;
    UINT sizeBytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &sizeBytes) != Gdiplus::Ok || count == 0 || sizeBytes == 0)
        return -1;
    // The codec records and the strings they point to share one buffer.
    std::vector<unsigned char> buffer(sizeBytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, sizeBytes, codecs) != Gdiplus::Ok)
        return -1;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && mimeType == codecs[i].MimeType) {
            clsid = codecs[i].Clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool GdiplusPageSaver::SaveJpeg(Gdiplus::Image& image, const std::wstring& path, ULONG quality)
{
    // JPEG goes through libjpeg-turbo: it honours the quality everywhere,
    // where some GDI+ builds ignore the encoder's quality parameter and the
    // budget loop would then never shrink a page.
    try {
        // Running out of memory or a failing encoder shows up as an exception and becomes false,
        // as the callers only test the result.
        tamo::image::Image pixels;
        if (!CopyPixels(image, pixels))
            return false;
        return WriteThroughStream(path, tamo::image::EncodeJpeg(pixels, static_cast<int>(quality)));
    } catch (const std::exception&) {
        return false;
    }
}

bool GdiplusPageSaver::SaveByType(Gdiplus::Image& image, const std::wstring& extension,
                                  const std::wstring& path)
{
    if (extension.empty() || extension.size() > kMaxExtensionChars)
        return false;
    CLSID encoder{};
    // The extension serves as the MIME subtype, so "png" finds "image/png". "jpg" would not match
    // GDI+'s "image/jpeg"; the budget loop sends that type to SaveJpeg instead.
    if (GetEncoderClsid(L"image/" + extension, encoder) < 0)
        return false;
    // Without parameters the encoder uses its own defaults.
    return SaveThroughStream(image, path, encoder, nullptr);
}

IPageImageSaver& DefaultPageSaver()
{
    // Built on the first call and kept until the program ends, so callers share one saver and must
    // not delete it. The language makes this first construction thread-safe.
    static GdiplusPageSaver saver;
    return saver;
}

}  // namespace tamo::convserver

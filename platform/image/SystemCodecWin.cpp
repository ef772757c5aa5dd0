// The formats without a library of ours go through the system's imaging
// codecs (WIC): BMP, GIF and ICO in, GIF out.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/image/ComScope.h"
#include "platform/image/ImageError.h"
#include "platform/image/PictureHeaders.h"
#include "platform/image/SystemCodec.h"
#include "platform/ui/ComPtr.h"

using tamo::ui::ComPtr;

namespace tamo::image::detail {

namespace {

constexpr size_t kMaxPaletteColors = 256;

// Adds the HRESULT in hex to the message, as in "GIF: palette (0x80004005)".
[[noreturn]] void Fail(ImageErrorCode code, const char* what, HRESULT hr)
{
    char text[160];
    wsprintfA(text, "%s (0x%08lX)", what, static_cast<unsigned long>(hr));
    throw ImageError(code, text);
}

// Only failure codes throw; success codes other than S_OK, such as S_FALSE, pass.
void Check(HRESULT hr, ImageErrorCode code, const char* what)
{
    if (FAILED(hr))
        Fail(code, what, hr);
}

ComPtr<IWICImagingFactory> Factory()
{
    ComPtr<IWICImagingFactory> factory;
    Check(factory.CoCreateInstance(CLSID_WICImagingFactory, CLSCTX_INPROC_SERVER),
          ImageErrorCode::kUnsupported, "the system's imaging codecs are missing");
    return factory;
}

// The frame to show: the first, or for an icon the largest of its sizes.
ComPtr<IWICBitmapFrameDecode> PickFrame(IWICBitmapDecoder* decoder, ImageFormat format)
{
    UINT frames = 0;
    Check(decoder->GetFrameCount(&frames), ImageErrorCode::kCorrupt, "unreadable picture");
    if (frames == 0)
        throw ImageError(ImageErrorCode::kCorrupt, "the picture holds no image");
    ComPtr<IWICBitmapFrameDecode> best;
    uint64_t bestPixels = 0;
    // For other formats only frame 0 is tried. The cap bounds the work for an icon that states a
    // huge number of frames.
    const UINT candidates = format == ImageFormat::kIco ? std::min<UINT>(frames, 64) : 1;
    for (UINT i = 0; i < candidates; ++i) {
        ComPtr<IWICBitmapFrameDecode> frame;
        // An icon frame that cannot be read is passed over, so the remaining sizes still have a
        // chance; the picture is refused only when no candidate could be read.
        if (FAILED(decoder->GetFrame(i, frame.ReleaseAndGetAddressOf())))
            continue;
        UINT width = 0;
        UINT height = 0;
        if (FAILED(frame->GetSize(&width, &height)))
            continue;
        // The product is taken in 64 bits so that large sizes cannot wrap. Of frames of 16 x 16,
        // 48 x 48 and 48 x 48 the second wins: 2304 beats 256, and an equal count does not
        // displace it.
        if (!best || uint64_t{width} * height > bestPixels) {
            best = frame;
            bestPixels = uint64_t{width} * height;
        }
    }
    if (!best)
        throw ImageError(ImageErrorCode::kCorrupt, "unreadable picture");
    return best;
}

std::string StreamBytes(IStream* stream)
{
    // The memory block may be larger than what was written, so the length comes from the stream
    // and not from GlobalSize, which serves only as an upper bound.
    STATSTG stat{};
    Check(stream->Stat(&stat, STATFLAG_NONAME), ImageErrorCode::kWriteFailed, "GIF: cannot size the output");
    HGLOBAL memory = nullptr;
    Check(GetHGlobalFromStream(stream, &memory), ImageErrorCode::kWriteFailed, "GIF: no output memory");
    const size_t sizeBytes = static_cast<size_t>(stat.cbSize.QuadPart);
    if (sizeBytes > GlobalSize(memory))
        throw ImageError(ImageErrorCode::kWriteFailed, "GIF: inconsistent output");
    const void* bits = GlobalLock(memory);
    std::string out(static_cast<const char*>(bits), sizeBytes);
    // The handle still belongs to the stream, so it is unlocked here but not freed. The returned
    // string is a copy and outlives the stream.
    GlobalUnlock(memory);
    return out;
}

// A picture of at most 256 colours keeps them exactly: its own palette
// and indices. False (nothing written) for more colours.
bool WriteExactPalette(IWICImagingFactory* factory, IWICBitmapFrameEncode* frame, const Image& image)
{
    std::unordered_map<uint32_t, uint8_t> indexOf;
    std::vector<WICColor> colors;
    std::vector<uint8_t> indices(static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height()));
    size_t n = 0;
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x) {
            // Alpha is forced to full, so pixels that differ only in alpha share one entry:
            // 0x80FF0000 and 0xFFFF0000 both count as 0xFFFF0000.
            const uint32_t color = image.PixelAt(x, y) | 0xFF000000u;
            auto found = indexOf.find(color);
            if (found == indexOf.end()) {
                // Tested before inserting, so the highest index given out is 255 and fits a byte.
                // The 257th colour ends the scan before the frame has been touched, which lets the
                // caller start over with WriteReducedPalette.
                if (colors.size() == kMaxPaletteColors)
                    return false;
                found = indexOf.emplace(color, static_cast<uint8_t>(colors.size())).first;
                colors.push_back(color);
            }
            indices[n++] = found->second;
        }
    }
    ComPtr<IWICPalette> palette;
    Check(factory->CreatePalette(palette.ReleaseAndGetAddressOf()), ImageErrorCode::kWriteFailed,
          "GIF: palette");
    Check(palette->InitializeCustom(colors.data(), static_cast<UINT>(colors.size())),
          ImageErrorCode::kWriteFailed, "GIF: palette");
    Check(frame->SetPalette(palette.Get()), ImageErrorCode::kWriteFailed, "GIF: palette");
    // Indices are one byte each with no padding between rows, so the stride is simply the width.
    Check(frame->WritePixels(static_cast<UINT>(image.Height()), static_cast<UINT>(image.Width()),
                             static_cast<UINT>(indices.size()), indices.data()),
          ImageErrorCode::kWriteFailed, "GIF: pixels");
    return true;
}

// More colours: the codec picks 256 of them and maps every pixel.
void WriteReducedPalette(IWICImagingFactory* factory, IWICBitmapFrameEncode* frame, const Image& image)
{
    // Works on a copy, as the caller's picture is const. With alpha removed, translucency has no
    // influence on the choice of colours.
    Image opaque = image;
    opaque.MakeOpaque();
    ComPtr<IWICBitmap> bitmap;
    Check(factory->CreateBitmapFromMemory(
              static_cast<UINT>(opaque.Width()), static_cast<UINT>(opaque.Height()),
              GUID_WICPixelFormat32bppBGRA, static_cast<UINT>(opaque.StrideBytes()),
              static_cast<UINT>(opaque.SizeBytes()), opaque.Bits(), bitmap.ReleaseAndGetAddressOf()),
          ImageErrorCode::kWriteFailed, "GIF: bitmap");
    ComPtr<IWICPalette> palette;
    Check(factory->CreatePalette(palette.ReleaseAndGetAddressOf()), ImageErrorCode::kWriteFailed,
          "GIF: palette");
    // FALSE asks for no transparent entry, leaving all 256 places to colours.
    Check(palette->InitializeFromBitmap(bitmap.Get(), kMaxPaletteColors, FALSE), ImageErrorCode::kWriteFailed,
          "GIF: palette");
    ComPtr<IWICFormatConverter> converter;
    Check(factory->CreateFormatConverter(converter.ReleaseAndGetAddressOf()), ImageErrorCode::kWriteFailed,
          "GIF: converter");
    // The converter maps to the same palette that the frame receives below; with a different one
    // the written indices would point at wrong colours. Dithering is off, so an even area stays
    // even.
    Check(converter->Initialize(bitmap.Get(), GUID_WICPixelFormat8bppIndexed, WICBitmapDitherTypeNone,
                                palette.Get(), 0.0, WICBitmapPaletteTypeCustom),
          ImageErrorCode::kWriteFailed, "GIF: converter");
    Check(frame->SetPalette(palette.Get()), ImageErrorCode::kWriteFailed, "GIF: palette");
    Check(frame->WriteSource(converter.Get(), nullptr), ImageErrorCode::kWriteFailed, "GIF: pixels");
}

// A GIF's first frame on its logical screen, the background around it.
Image PlaceOnScreen(const Image& frame, const GifLayout& layout, size_t sizeBytes)
{
    // The pixels come from the codec and the position from the GIF's layout data, so the two must
    // agree on the frame's size before one is placed by the other.
    if (frame.Width() != layout.width || frame.Height() != layout.height)
        throw ImageError(ImageErrorCode::kCorrupt, "GIF: the frame's size differs from its descriptor");
    if (layout.screenWidth == layout.width && layout.screenHeight == layout.height)
        return frame;
    // The screen states its own size, independent of the frame's: a small frame can sit on a huge
    // screen. It is therefore checked again before its pixels are allocated.
    Image::CheckEncodedSize(layout.screenWidth, layout.screenHeight, sizeBytes);
    Image screen(layout.screenWidth, layout.screenHeight);
    screen.Fill(layout.background);
    const size_t rowBytes = static_cast<size_t>(frame.Width()) * 4;
    // Rows are copied, not blended, so a transparent frame pixel replaces the background. A frame
    // at left 5, top 3 starts at byte 20 of screen row 3.
    for (int32_t y = 0; y < frame.Height(); ++y)
        std::memcpy(screen.Row(layout.top + y) + static_cast<size_t>(layout.left) * 4, frame.Row(y),
                    rowBytes);
    return screen;
}

}  // namespace

// Decodes by way of a memory stream, a decoder and one chosen frame, converted to 32-bit BGRA and
// copied into an Image. BMP and GIF then get a correction of their own.
Image SystemDecode(ImageFormat format, const uint8_t* bytes, size_t sizeBytes)
{
    if (format == ImageFormat::kNone)
        throw ImageError(ImageErrorCode::kUnsupported, "not a picture format the kit reads");
    // The stream below takes its length as a DWORD; a larger size would be cut short by the cast.
    if (sizeBytes > MAXDWORD)
        throw ImageError(ImageErrorCode::kTooLarge, "the picture file is too large");
    // Declared ahead of the COM pointers because locals are destroyed in reverse order: every
    // interface is released before this scope ends.
    ComScope com;
    ComPtr<IWICImagingFactory> factory = Factory();
    ComPtr<IWICStream> stream;
    Check(factory->CreateStream(stream.ReleaseAndGetAddressOf()), ImageErrorCode::kCorrupt, "no stream");
    // The stream reads the caller's buffer in place, so the bytes must stay valid until the pixels
    // have been copied out. The const_cast only satisfies the signature.
    Check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(sizeBytes)),
          ImageErrorCode::kCorrupt, "no stream");
    ComPtr<IWICBitmapDecoder> decoder;
    Check(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                           decoder.ReleaseAndGetAddressOf()),
          ImageErrorCode::kCorrupt, "unreadable picture");
    ComPtr<IWICBitmapFrameDecode> frame = PickFrame(decoder.Get(), format);
    UINT width = 0;
    UINT height = 0;
    Check(frame->GetSize(&width, &height), ImageErrorCode::kCorrupt, "unreadable picture");
    // Must come before the Image is built, since width and height are still just what the file
    // claims.
    Image::CheckEncodedSize(width, height, sizeBytes);
    ComPtr<IWICBitmapSource> converted;
    Check(
        WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Get(), converted.ReleaseAndGetAddressOf()),
        ImageErrorCode::kCorrupt, "unreadable picture");
    Image image(static_cast<int32_t>(width), static_cast<int32_t>(height));
    // The codec may put off the actual decoding until pixels are requested, so damage behind an
    // intact header can first show up here.
    Check(converted->CopyPixels(nullptr, static_cast<UINT>(image.StrideBytes()),
                                static_cast<UINT>(image.SizeBytes()), image.Bits()),
          ImageErrorCode::kCorrupt, "damaged picture data");
    if (format == ImageFormat::kBmp)
        image.MakeOpaque();  // the fourth byte of a 32-bit bitmap is padding, not alpha
    if (format == ImageFormat::kGif)
        return PlaceOnScreen(image, PictureHeaders::ReadGifLayout(bytes, sizeBytes), sizeBytes);
    return image;
}

// Encodes into a growing memory stream. WIC expects a fixed order: initialise the encoder, then
// the frame, set its size and pixel format, give it palette and pixels, and commit the frame
// before the encoder.
std::string SystemEncode(const Image& image, ImageFormat format)
{
    if (format != ImageFormat::kGif || image.IsEmpty())
        throw ImageError(ImageErrorCode::kUnsupported, "pictures cannot be saved in this format");
    ComScope com;
    ComPtr<IWICImagingFactory> factory = Factory();
    ComPtr<IStream> stream;
    // TRUE hands the memory to the stream, which frees it on its last release.
    Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), ImageErrorCode::kWriteFailed,
          "GIF: no output stream");
    ComPtr<IWICBitmapEncoder> encoder;
    Check(factory->CreateEncoder(GUID_ContainerFormatGif, nullptr, encoder.ReleaseAndGetAddressOf()),
          ImageErrorCode::kUnsupported, "GIF: the system has no GIF encoder");
    Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), ImageErrorCode::kWriteFailed,
          "GIF: encoder");
    ComPtr<IWICBitmapFrameEncode> frame;
    Check(encoder->CreateNewFrame(frame.ReleaseAndGetAddressOf(), nullptr), ImageErrorCode::kWriteFailed,
          "GIF: frame");
    Check(frame->Initialize(nullptr), ImageErrorCode::kWriteFailed, "GIF: frame");
    Check(frame->SetSize(static_cast<UINT>(image.Width()), static_cast<UINT>(image.Height())),
          ImageErrorCode::kWriteFailed, "GIF: frame");
    WICPixelFormatGUID pixelFormat = GUID_WICPixelFormat8bppIndexed;
    Check(frame->SetPixelFormat(&pixelFormat), ImageErrorCode::kWriteFailed, "GIF: pixel format");
    // SetPixelFormat writes back the format the encoder really chose and can succeed with another
    // one. The palette writers deliver one index byte per pixel, so anything else has to stop
    // here.
    if (!IsEqualGUID(pixelFormat, GUID_WICPixelFormat8bppIndexed))
        throw ImageError(ImageErrorCode::kWriteFailed, "GIF: the encoder refuses indexed pixels");
    if (!WriteExactPalette(factory.Get(), frame.Get(), image))
        WriteReducedPalette(factory.Get(), frame.Get(), image);
    Check(frame->Commit(), ImageErrorCode::kWriteFailed, "GIF: frame");
    // The file is complete only after this commit, so the bytes are fetched afterwards.
    Check(encoder->Commit(), ImageErrorCode::kWriteFailed, "GIF: file");
    return StreamBytes(stream.Get());
}

WriteResult WriteNewFile(const std::filesystem::path& path, const std::string& bytes)
{
    // CREATE_NEW fails if the name exists, so the check and the creation are one step. The share
    // mode of 0 keeps others from opening the file while it is being written.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS ? WriteResult::kNameTaken : WriteResult::kFailed;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // WriteFile counts in a DWORD, so large data goes out in pieces of at most 1 GiB: 2.5 GiB
        // takes three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    // On disk before it may replace the target, as every save of the program.
    ok = ok && FlushFileBuffers(file);
    // CloseHandle stands first so that it runs even after a failed write. With the operands
    // swapped the handle would stay open, and the deletion below would fail because the file is
    // not shared.
    ok = CloseHandle(file) && ok;
    if (!ok) {
        DeleteFileW(path.c_str());
        return WriteResult::kFailed;
    }
    return WriteResult::kWritten;
}

bool ReplaceWith(const std::filesystem::path& source, const std::filesystem::path& target)
{
    // Write-through returns only once the move has reached the disk. Copying is not allowed by the
    // flags, so a move to another volume fails instead of being done in several steps.
    return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           FALSE;
}

}  // namespace tamo::image::detail

/*
 * Takes pictures from file to pixels and back. Loading reads the whole file into memory,
 * recognises the format by its signature rather than its name, and passes the bytes to the
 * matching decoder. Saving encodes everything in memory first, writes that to a temporary file and
 * then swaps it into place, so an encoding error leaves the target untouched.
 */
#include "platform/image/ImageCodec.h"

#include <atomic>
#include <chrono>
#include <fstream>

#include "platform/image/BmpCodec.h"
#include "platform/image/ImageError.h"
#include "platform/image/PictureHeaders.h"
#include "platform/image/PngCodec.h"
#include "platform/image/SystemCodec.h"

namespace tamo::image {

namespace {

// Tries of a temporary name that nobody holds yet.
constexpr int kTempNameTries = 16;

// The name is appended to the full path, which keeps the temporary file in the target's directory:
// photo.jpg may become photo.jpg.123456789-0.tmp. The atomic counter tells apart calls from
// several threads in the same tick; a name held by something else is left to the caller's retry.
std::filesystem::path TempNameBeside(const std::filesystem::path& path)
{
    static std::atomic<uint32_t> counter{0};
    const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::filesystem::path temp = path;
    temp += "." + std::to_string(ticks % 1000000007u) + "-" + std::to_string(counter++) + ".tmp";
    return temp;
}

}  // namespace

// Cases that break out of the switch go on to the system decoder, and so do bytes of unknown
// format; the others return or throw inside it.
Image DecodeImage(const uint8_t* bytes, size_t sizeBytes)
{
    if (sizeBytes > kMaxFileBytes)
        throw ImageError(ImageErrorCode::kTooLarge, "the picture file is too large");
    const ImageFormat format = SniffFormat(bytes, sizeBytes);
    switch (format) {
        case ImageFormat::kPng:
            return DecodePng(bytes, sizeBytes);
        case ImageFormat::kJpeg:
            return DecodeJpeg(bytes, sizeBytes);
        case ImageFormat::kWmf:
        case ImageFormat::kEmf:
            throw ImageError(ImageErrorCode::kUnsupported, "a metafile has no pixels of its own");
        // The system's codecs see only headers that were checked here.
        case ImageFormat::kGif:
            PictureHeaders::CheckGif(bytes, sizeBytes);
            break;
        case ImageFormat::kIco:
            PictureHeaders::CheckIco(bytes, sizeBytes);
            break;
        case ImageFormat::kBmp:
            PictureHeaders::CheckBmp(bytes, sizeBytes);
            // Asked only after CheckBmp has accepted the headers; a BMP without an alpha mask goes
            // on to the system decoder.
            if (PictureHeaders::BmpHasAlpha(bytes, sizeBytes))
                return DecodeAlphaBmp(bytes, sizeBytes);
            break;
        default:
            break;
    }
    return detail::SystemDecode(format, bytes, sizeBytes);
}

std::string EncodeImage(const Image& image, ImageFormat format, int jpegQuality)
{
    switch (format) {
        case ImageFormat::kBmp:
            return EncodeBmp(image);
        case ImageFormat::kJpeg:
            return EncodeJpeg(image, jpegQuality);
        case ImageFormat::kPng:
            return EncodePng(image);
        case ImageFormat::kGif:
            return detail::SystemEncode(image, format);
        default:
            throw ImageError(ImageErrorCode::kUnsupported, "pictures cannot be saved in this format");
    }
}

std::string ReadImageFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::error_code error;
    const auto sizeBytes = std::filesystem::file_size(path, error);
    if (!file || error)
        throw ImageError(ImageErrorCode::kReadFailed, "cannot open " + path.string());
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (sizeBytes > kMaxFileBytes)
        throw ImageError(ImageErrorCode::kTooLarge, path.string() + " is too large for a picture");
    std::string bytes(static_cast<size_t>(sizeBytes), '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank since its size was taken gives fewer bytes and is refused rather than
    // returned with zeros at the end.
    if (static_cast<size_t>(file.gcount()) != bytes.size())
        throw ImageError(ImageErrorCode::kReadFailed, "cannot read " + path.string());
    return bytes;
}

void WriteImageFile(const std::filesystem::path& path, const std::string& bytes)
{
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        const std::filesystem::path temp = TempNameBeside(path);
        switch (detail::WriteNewFile(temp, bytes)) {
            case detail::WriteResult::kNameTaken:
                // Continues the for loop with a fresh name, whereas the break under kWritten only
                // leaves the switch and goes on to the replacement.
                continue;
            case detail::WriteResult::kFailed:
                throw ImageError(ImageErrorCode::kWriteFailed, "cannot write " + path.string());
            case detail::WriteResult::kWritten:
                break;
        }
        if (!detail::ReplaceWith(temp, path)) {
            std::error_code ignored;
            // The error code overload does not throw for a file system error, so a failed cleanup
            // cannot hide the write error reported next.
            std::filesystem::remove(temp, ignored);
            throw ImageError(ImageErrorCode::kWriteFailed, "cannot replace " + path.string());
        }
        return;
    }
    throw ImageError(ImageErrorCode::kWriteFailed, "no temporary file beside " + path.string());
}

Image LoadImageFile(const std::filesystem::path& path)
{
    // The string must outlive the decoding, which reads straight from its memory.
    const std::string bytes = ReadImageFile(path);
    return DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void SaveImageFile(const Image& image, const std::filesystem::path& path, ImageFormat format, int jpegQuality)
{
    WriteImageFile(path, EncodeImage(image, format, jpegQuality));
}

}  // namespace tamo::image

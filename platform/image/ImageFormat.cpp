/*
 * Finds a picture's format in two independent ways: from the text after the last dot of a path, to
 * choose what to save, and from the first bytes of the data, to choose a decoder. The two cover
 * different sets, as icons and metafiles are recognised by content but not by extension. Neither
 * throws for an unknown format; both answer kNone.
 */
#include "platform/image/ImageFormat.h"

#include <cstring>
#include <string>

#include "platform/image/LittleEndian.h"

namespace tamo::image {

namespace {

// The length is compared first, so data shorter than the signature, even empty data, is never
// read.
bool StartsWith(const uint8_t* bytes, size_t sizeBytes, const void* signature, size_t signatureBytes)
{
    return sizeBytes >= signatureBytes && std::memcmp(bytes, signature, signatureBytes) == 0;
}

}  // namespace

ImageFormat FormatFromExtension(std::string_view path)
{
    const size_t dot = path.rfind('.');
    // Covers both "photo" and "photo.", which are saved as JPEG.
    if (dot == std::string_view::npos || dot + 1 == path.size())
        return ImageFormat::kJpeg;
    std::string extension(path.substr(dot + 1));
    for (char& c : extension) {
        // Folds only A to Z, so the result does not depend on the locale: "Scan.JPEG" gives
        // "jpeg".
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == "bmp")
        return ImageFormat::kBmp;
    if (extension == "jpg" || extension == "jpeg")
        return ImageFormat::kJpeg;
    if (extension == "gif")
        return ImageFormat::kGif;
    if (extension == "png")
        return ImageFormat::kPng;
    return ImageFormat::kNone;
}

// The first match wins. A metafile header of 1, 0, 9, 0 cannot be taken for an enhanced metafile,
// whose first four bytes are 1, 0, 0, 0.
ImageFormat SniffFormat(const uint8_t* bytes, size_t sizeBytes)
{
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    static const uint8_t kIco[] = {0, 0, 1, 0};
    static const uint8_t kPlaceableWmf[] = {0xD7, 0xCD, 0xC6, 0x9A};
    static const uint8_t kWmfHeader[] = {1, 0, 9, 0};
    static const uint8_t kWmfMemoryHeader[] = {2, 0, 9, 0};
    if (StartsWith(bytes, sizeBytes, kPng, sizeof kPng))
        return ImageFormat::kPng;
    if (StartsWith(bytes, sizeBytes, kJpeg, sizeof kJpeg))
        return ImageFormat::kJpeg;
    if (StartsWith(bytes, sizeBytes, "GIF87a", 6) || StartsWith(bytes, sizeBytes, "GIF89a", 6))
        return ImageFormat::kGif;
    if (StartsWith(bytes, sizeBytes, "BM", 2))
        return ImageFormat::kBmp;
    if (StartsWith(bytes, sizeBytes, kIco, sizeof kIco))
        return ImageFormat::kIco;
    if (StartsWith(bytes, sizeBytes, kPlaceableWmf, sizeof kPlaceableWmf) ||
        StartsWith(bytes, sizeBytes, kWmfHeader, sizeof kWmfHeader) ||
        StartsWith(bytes, sizeBytes, kWmfMemoryHeader, sizeof kWmfMemoryHeader))
        return ImageFormat::kWmf;
    // An enhanced metafile opens with its header record: type 1 and " EMF" at byte 40.
    if (sizeBytes >= 44 && Le32(bytes) == 1 && std::memcmp(bytes + 40, " EMF", 4) == 0)
        return ImageFormat::kEmf;
    return ImageFormat::kNone;
}

// Gives one spelling per format, so a name ending in "jpeg" comes back as "jpg". The result is a
// string literal that the caller must not free.
const char* FormatExtension(ImageFormat format)
{
    switch (format) {
        case ImageFormat::kBmp:
            return "bmp";
        case ImageFormat::kJpeg:
            return "jpg";
        case ImageFormat::kGif:
            return "gif";
        case ImageFormat::kPng:
            return "png";
        case ImageFormat::kIco:
            return "ico";
        case ImageFormat::kWmf:
            return "wmf";
        case ImageFormat::kEmf:
            return "emf";
        case ImageFormat::kNone:
            break;
    }
    // Reached for kNone and for a number outside the enum, so the result is never null.
    return "";
}

}  // namespace tamo::image

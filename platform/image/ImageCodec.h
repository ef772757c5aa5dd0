#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/image/Image.h"
#include "platform/image/ImageFormat.h"
#include "platform/image/JpegCodec.h"

namespace tamo::image {

// The largest picture file the kit reads.
constexpr size_t kMaxFileBytes = size_t{256} << 20;

// Picture bytes to pixels. PNG and JPEG are read everywhere through libpng
// and libjpeg-turbo; on Windows BMP, GIF and ICO (and what else the
// system's imaging codecs know) are read through them. Metafiles have no
// pixels of their own: the Windows Picture draws them. Throws ImageError.
Image DecodeImage(const uint8_t* bytes, size_t sizeBytes);

// Pixels to the bytes of a file of `format`. BMP, JPEG and PNG everywhere,
// GIF on Windows. Throws ImageError (kUnsupported for kNone).
std::string EncodeImage(const Image& image, ImageFormat format, int jpegQuality = kDefaultJpegQuality);

// The whole file, at most kMaxFileBytes; throws ImageError kReadFailed.
std::string ReadImageFile(const std::filesystem::path& path);

// Writes the bytes to a temporary file beside `path` and puts it in place of
// `path` only when everything was written; throws ImageError kWriteFailed
// and leaves an existing file as it was.
void WriteImageFile(const std::filesystem::path& path, const std::string& bytes);

Image LoadImageFile(const std::filesystem::path& path);
void SaveImageFile(const Image& image, const std::filesystem::path& path, ImageFormat format,
                   int jpegQuality = kDefaultJpegQuality);

}  // namespace tamo::image

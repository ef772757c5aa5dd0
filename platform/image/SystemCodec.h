#pragma once
// What the kit takes from the system it runs on: the codecs for the formats
// that have no library of ours, and replacing one file by another.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/image/Image.h"
#include "platform/image/ImageFormat.h"

namespace tamo::image::detail {

// Throws ImageError kUnsupported where the system has no codec.
Image SystemDecode(ImageFormat format, const uint8_t* bytes, size_t sizeBytes);
std::string SystemEncode(const Image& image, ImageFormat format);

enum class WriteResult { kWritten = 1, kNameTaken, kFailed };

// Creates `path`, which must not exist yet, and writes all the bytes; a file
// that could not be written whole is removed again.
WriteResult WriteNewFile(const std::filesystem::path& path, const std::string& bytes);

// Moves `source` onto `target` in one step; false when it failed.
bool ReplaceWith(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace tamo::image::detail

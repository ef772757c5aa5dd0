#pragma once
// The presentation converter takes only version-3 compound files (the
// binary office format); a zip-based file is refused before the
// presentation application is started.
#include <cstddef>
#include <cstdint>

namespace tamo::docconvert {

inline constexpr std::size_t kCompoundHeaderBytes = 32;

// True when the bytes start with the version-3 compound file header.
bool IsCompoundHeader(const std::uint8_t* data, std::size_t sizeBytes);
// True when the file opens and its first 32 bytes are that header.
bool IsCompoundFile(const wchar_t* path);

}  // namespace tamo::docconvert

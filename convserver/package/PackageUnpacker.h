#pragma once
// Unpacks a zip held in memory into an existing folder, entry by entry, by
// full paths (the process's current folder is never changed, so two
// unpackings may run at once). Every file must be in the manifest with its
// size and SHA-256, and every manifest file must be in the zip.
#include "convserver/package/PackageManifest.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tamo::convserver {

// More entries than any package of ours holds.
inline constexpr uint64_t kMaxPackageEntries = 4096;

// Throws PackageError; what was written so far stays for the caller to delete.
void UnpackZip(const uint8_t* data, size_t sizeBytes, const PackageManifest& manifest,
               const std::wstring& folder);

}  // namespace tamo::convserver

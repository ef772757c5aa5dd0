#pragma once
// What a package carried in the server's resources must hold, file by file.
// The build writes one manifest per package from the very files it zips, so
// a package that was altered after the build fails its check when unpacked.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tamo::convserver {

struct PackageFile {
    // Path inside the package, '/' between folders, as stored in the zip.
    const char* name;
    uint64_t sizeBytes;
    // SHA-256 of the content, 64 lowercase hex digits.
    const char* sha256Hex;
};

struct PackageManifest {
    const PackageFile* files;
    size_t count;

    // The entry named exactly so, or null.
    const PackageFile* Find(std::string_view name) const;
};

// Resource ids (type "ZIPFILE") and temporary-folder prefixes of the two packages.
inline constexpr int kPrinterPackageId = 201;
inline constexpr int kGhostscriptPackageId = 202;
inline constexpr wchar_t kPrinterPackagePrefix[] = L"zvk";
inline constexpr wchar_t kGhostscriptPackagePrefix[] = L"zvm";

// One package: where it lives in the module and what it must hold.
struct PackageInfo {
    int resourceId;
    const wchar_t* tempPrefix;
    const PackageManifest* manifest;
};

}  // namespace tamo::convserver

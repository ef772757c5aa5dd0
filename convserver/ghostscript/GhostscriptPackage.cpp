#include "convserver/ghostscript/GhostscriptPackage.h"

#include <windows.h>

namespace tamo::convserver {

// Written by the build from the files it zipped into the package.
extern const PackageManifest kGhostscriptManifest;

const PackageInfo* ServerGhostscriptPackage()
{
    static const PackageInfo info{kGhostscriptPackageId, kGhostscriptPackagePrefix, &kGhostscriptManifest};
    const bool carried = FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kGhostscriptPackageId),
                                       L"ZIPFILE") != nullptr;
    return carried ? &info : nullptr;
}

}  // namespace tamo::convserver

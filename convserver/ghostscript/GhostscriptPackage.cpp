#include "convserver/ghostscript/GhostscriptPackage.h"

#include <windows.h>

namespace tamo::convserver {

#ifdef TAMO_GHOSTSCRIPT_PACKAGE
// Written by the build from the files it zipped into the package.
extern const PackageManifest kGhostscriptManifest;

const PackageInfo* ServerGhostscriptPackage()
{
    static const PackageInfo info{kGhostscriptPackageId, kGhostscriptPackagePrefix, &kGhostscriptManifest};
    const bool carried = FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kGhostscriptPackageId),
                                       L"ZIPFILE") != nullptr;
    return carried ? &info : nullptr;
}
#else
const PackageInfo* ServerGhostscriptPackage()
{
    return nullptr;
}
#endif

}  // namespace tamo::convserver

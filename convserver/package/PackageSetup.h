#pragma once
// The packages the server carries in its resources: unpacking one into a
// fresh private folder that goes away with it, and running the installer a
// package holds.
#include "convserver/package/PackageManifest.h"

#include <windows.h>

#include <string>
#include <vector>

namespace tamo::convserver {

// One unpacked package. The folder and everything in it are removed when the
// object goes, whatever happened in between. Until then the folder and every
// file in it are held open: nobody can write, delete or rename them, so what
// runs from the folder is what the manifest says.
class UnpackedPackage {
public:
    // Unpacks the "ZIPFILE" resource info.resourceId of the module into a new
    // folder named with info.tempPrefix (administrators only when this
    // process runs elevated), checked against info.manifest, and checks each
    // file again through the handle it is held by.
    // Throws PackageError; then no folder is left.
    UnpackedPackage(HMODULE module, const PackageInfo& info);
    ~UnpackedPackage();
    UnpackedPackage(const UnpackedPackage&) = delete;
    UnpackedPackage& operator=(const UnpackedPackage&) = delete;

    // Full path of the folder, without a trailing separator.
    const std::wstring& Folder() const { return m_folder; }
    // Full path of a file in the package, from its name in the manifest.
    std::wstring PathOf(const wchar_t* name) const;

private:
    // Opens every manifest file so that it cannot be changed, and checks it.
    void HoldFiles(const PackageManifest& manifest);
    void Release();

    std::wstring m_folder;
    HANDLE m_folderHandle = INVALID_HANDLE_VALUE;
    std::vector<HANDLE> m_files;
};

// How long an installer may run, and the pause after it ends that lets the
// spooler settle before anyone looks for the printer.
struct InstallerLimits {
    DWORD timeoutMs = 60000;
    DWORD settleMs = 1000;
};

// The exit code an installer that ran too long is ended with.
inline constexpr UINT kInstallerTimedOutExit = 0x80004005;

// Unpacks the package, runs "<folder>\<installerName>" by its quoted full
// path with the arguments (each with its leading space, e.g. L" /install")
// and " /silent", in the package folder, and waits for it within the limit.
// Throws PackageError: InstallerMissing, InstallerNotStarted, or
// InstallerFailed when it ends with a code other than 0, its code cannot be
// read, or it ran too long (it is ended then). The folder is always removed.
void RunPackageInstaller(HMODULE module, const PackageInfo& info, const wchar_t* installerName,
                         const std::wstring& arguments, const InstallerLimits& limits = {});

}  // namespace tamo::convserver

#pragma once
// Failures of unpacking a package and running its installer. Callers that
// only know standard exceptions read the text; the code says which step
// failed and the detail names the entry or system error where there is one.
#include <stdexcept>
#include <string>

namespace tamo::convserver {

enum class PackageFailure {
    ZipNotWritten = 1,    // the package is missing from the resources
    FolderNotCreated,     // no fresh private folder could be made
    ZipNotOpened,         // the package is no readable zip, or an entry is corrupt
    UnsafeEntry,          // an entry name leaves the folder, or there are too many
    ManifestMismatch,     // an entry is unknown, altered, doubled or missing
    EntryNotWritten,      // an entry could not be written to disk
    InstallerMissing,     // the package holds no installer
    InstallerNotStarted,  // the installer could not be started
    InstallerFailed,      // it ended with a non-zero code or ran too long
};

class PackageError : public std::runtime_error {
public:
    explicit PackageError(PackageFailure code);
    PackageError(PackageFailure code, std::string detail);

    PackageFailure Code() const { return m_code; }
    const std::string& Detail() const { return m_detail; }

private:
    PackageFailure m_code;
    std::string m_detail;
};

}  // namespace tamo::convserver

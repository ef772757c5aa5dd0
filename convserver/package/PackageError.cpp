/*
 * Turns a failure code into the fixed text that what() returns, and keeps the code and an optional
 * detail readable beside it. Both constructors go through FailureText, so the text depends on the
 * code alone and never includes the detail.
 */
#include "convserver/package/PackageError.h"

namespace tamo::convserver {

namespace {

const char* FailureText(PackageFailure code)
{
    switch (code) {
        case PackageFailure::ZipNotWritten:
            return "Cannot create temp skin packed file";
        case PackageFailure::FolderNotCreated:
            return "Cannot create temporary skin folder";
        // Both codes give the same text; only Code() tells them apart.
        case PackageFailure::ZipNotOpened:
        case PackageFailure::EntryNotWritten:
            return "Cannot unzip skin files";
        case PackageFailure::UnsafeEntry:
            return "Skin package holds an unsafe entry";
        case PackageFailure::ManifestMismatch:
            return "Skin package does not match its manifest";
        case PackageFailure::InstallerMissing:
            return "Virtual printer installer does not exist";
        case PackageFailure::InstallerNotStarted:
            return "cannot launch virtual printer installer";
        case PackageFailure::InstallerFailed:
            return "Virtual printer install failed";
    }
    // Reached only by a value outside the enumerators, since each named code returns above.
    return "Skin package failure";
}

}  // namespace

PackageError::PackageError(PackageFailure code)
    : std::runtime_error(FailureText(code)), m_code(code), m_detail()
{}

PackageError::PackageError(PackageFailure code, std::string detail)
    : std::runtime_error(FailureText(code)), m_code(code), m_detail(std::move(detail))
{}

}  // namespace tamo::convserver

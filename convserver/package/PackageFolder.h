#pragma once
// Fresh private folders for unpacked packages, and their removal.
#include <string>

namespace tamo::convserver {

enum class FolderAccess {
    // The current user, the system and administrators.
    CurrentUser = 1,
    // The system and administrators only: what an elevated process runs
    // from it must not be changeable by the user's other processes.
    AdministratorsOnly,
};

// AdministratorsOnly when this process runs elevated (or as the system),
// else CurrentUser.
FolderAccess PackageFolderAccess();

// Creates a new folder "<temp folder><prefix><8 random hex digits>" that did
// not exist before (a name someone else made first is never reused) and that
// only those the access names may open. Throws PackageError(FolderNotCreated).
std::wstring CreatePrivateTempFolder(const wchar_t* prefix, FolderAccess access = FolderAccess::CurrentUser);

// Removes the folder and everything below it. Links and junctions are
// removed themselves; what they point at is never entered or touched.
// Carries on past entries that cannot be removed; true when nothing is left.
bool DeleteFolderTree(const std::wstring& folder);

}  // namespace tamo::convserver

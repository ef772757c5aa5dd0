#pragma once
// Whether a path from a print-job message names a spool file of the hook:
// its canonical form is a regular file (no link, no folder) named "TXP*.tmp"
// directly in one of the expected spool folders, and it belongs to the
// spooler side.
#include <string>
#include <vector>

#include "convserver/printjob/SpoolerSide.h"

namespace tamo::convserver {

// The canonical form of the path, or empty when it is not such a file.
std::wstring CheckedSpoolFile(const std::wstring& path, const std::vector<std::wstring>& spoolFolders,
                              const SpoolerSide& spooler);

// The folder the spooler's hook writes to: the temporary folder of the
// system's account. A user's own temporary folder is not one: any program of
// the user can put files there.
std::vector<std::wstring> DefaultSpoolFolders();

}  // namespace tamo::convserver

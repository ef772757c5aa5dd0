#pragma once
// The interpreter package the server carries as its "ZIPFILE" resource 202
// (a test program built around the server may carry none).
#include "convserver/package/PackageManifest.h"

namespace tamo::convserver {

// What describes the package when the running program carries it; null otherwise.
const PackageInfo* ServerGhostscriptPackage();

}  // namespace tamo::convserver

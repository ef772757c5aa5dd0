#pragma once
// The interpreter package the server carries as its "ZIPFILE" resource 202,
// when the build was given an interpreter library to carry.
#include "convserver/package/PackageManifest.h"

namespace tamo::convserver {

// What describes the package when the running program carries it; null otherwise.
const PackageInfo* ServerGhostscriptPackage();

}  // namespace tamo::convserver

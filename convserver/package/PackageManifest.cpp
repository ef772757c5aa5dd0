/*
 * Finds a manifest entry by scanning in order; names compare byte for byte, case included.
 */
#include "convserver/package/PackageManifest.h"

namespace tamo::convserver {

const PackageFile* PackageManifest::Find(std::string_view name) const
{
    for (size_t i = 0; i < count; ++i) {
        if (name == files[i].name)
            return &files[i];
    }
    return nullptr;
}

}  // namespace tamo::convserver

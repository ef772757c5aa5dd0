#pragma once
// The names a package entry may carry. Entries are written below a fresh
// folder, so a name must stay inside it: relative, no ".." or "." steps, no
// drive or stream colon, plain printable ASCII (the build only packs such
// names), and short enough for the Windows path limit.
#include <cstddef>
#include <string>
#include <string_view>

namespace tamo::convserver {

inline constexpr size_t kMaxPackageEntryNameChars = 200;

enum class EntryNameKind {
    Rejected = 1,
    File,
    Folder,  // ends with a separator
};

EntryNameKind ClassifyEntryName(std::string_view name);

// The name with '\' turned into '/', the form the manifest uses.
std::string NormalizedEntryName(std::string_view name);

}  // namespace tamo::convserver

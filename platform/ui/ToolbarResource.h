#pragma once
// The layout of a toolbar resource: image size and the command id of each
// entry (0 for a separator). Two layouts exist: the classic one (16-bit
// version 1, width, height, count, ids) and the one the GNU resource compiler
// writes (32-bit width, height, count, ids). No windows.h here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tamo::ui {

struct ToolbarLayout {
    unsigned imageWidth = 0;
    unsigned imageHeight = 0;
    std::vector<unsigned> commandIds;
};

// Null when the bytes hold neither layout (sizes checked before any read).
std::optional<ToolbarLayout> ParseToolbarResource(const void* data, size_t sizeBytes);

}  // namespace tamo::ui

#pragma once
// The tables behind the main dialog's drawing commands: the kind names of
// the pen and tool commands, the pen a tool implies, the cursors, the slot a
// colour or width button stands for, and the corner scroll of the magnifier.
// Platform-neutral so that the rules are checked natively.
#include <cstdint>
#include <optional>

namespace drawing_commands {

inline constexpr int kColorSlots = 4;
inline constexpr int kWidthSlots = 3;

// The registry name of a pen or tool command; null for other ids.
const char* KindName(int commandId);
bool IsToolCommand(int commandId);
bool IsPenCommand(int commandId);

// Choosing a tool chooses its pen too: the brush pen for handwriting, the
// pencil for every shape tool and the eraser.
int PenForTool(int toolId);

// The cursor resource shown over the board in Board mode.
int BoardCursorForTool(int toolId);
int BoardCursorForPen(int penId);

// The slot a click on a colour (1011-1020) or width (1021-1030) button
// chooses; empty for an id past the slots that exist, so a stray id never
// indexes past the settings' arrays.
std::optional<int> ColorSlotForCommand(int commandId);
std::optional<int> WidthSlotForCommand(int commandId);

struct ScrollPosition {
    int32_t x;
    int32_t y;
};
// Where the magnified board scrolls for a corner-panel button (0 top left,
// 1 top right, 2 bottom left, 3 bottom right) with a page of `pageWidth` x
// `pageHeight` and a client area of `clientWidth` x `clientHeight`. Empty
// for another corner or when the board is not magnified.
std::optional<ScrollPosition> CornerScroll(int corner, int32_t zoom, int32_t pageWidth, int32_t pageHeight,
                                           int32_t clientWidth, int32_t clientHeight);

}  // namespace drawing_commands

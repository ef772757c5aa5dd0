/*
 * Answers questions about drawing command ids by lookup alone: a table search for names, range
 * tests for command groups, switches for cursors, and distance from a first id for colour and
 * width slots. The corner scroll is plain arithmetic on page and client sizes. No state is kept
 * between calls, so their order does not matter.
 */
#include "app/maindlg/DrawingCommands.h"

#include "uikit/resource/ResourceIds.h"

namespace drawing_commands {

namespace {

struct KindRow {
    int id;
    const char* name;
};

constexpr KindRow kKindNames[] = {
    {IDC_PEN_PENCIL, "pencil"},     {IDC_PEN_BRUSH, "brushpen"},       {IDC_PEN_SPEED, "speedpen"},
    {IDC_PEN_MARKER, "magicpen"},   {IDC_PEN_POINTER, "pointer"},      {IDC_TOOL_HANDWRITE, "handwrite"},
    {IDC_TOOL_LINE, "line"},        {IDC_TOOL_RECT, "rect"},           {IDC_TOOL_CIRCLE, "circle"},
    {IDC_TOOL_ARC, "arc"},          {IDC_TOOL_UNDERLINE, "underline"}, {IDC_TOOL_ERASER, "erase"},
    {IDC_PAUSE_RECORDING, "pause"},
};

}  // namespace

const char* KindName(int commandId)
{
    for (const KindRow& row : kKindNames) {
        if (row.id == commandId)
            return row.name;
    }
    return nullptr;
}

bool IsToolCommand(int commandId)
{
    // A range test: the tool ids must stay contiguous, with handwriting lowest and the eraser
    // highest.
    return commandId >= IDC_TOOL_HANDWRITE && commandId <= IDC_TOOL_ERASER;
}

bool IsPenCommand(int commandId)
{
    // By id the pointer comes first and the marker last, unlike the order of the name table.
    return commandId >= IDC_PEN_POINTER && commandId <= IDC_PEN_MARKER;
}

int PenForTool(int toolId)
{
    return toolId == IDC_TOOL_HANDWRITE ? IDC_PEN_BRUSH : IDC_PEN_PENCIL;
}

int BoardCursorForTool(int toolId)
{
    switch (toolId) {
        case IDC_TOOL_LINE:
            return IDC_CURSOR_LINE;
        case IDC_TOOL_RECT:
            return IDC_CURSOR_RECT;
        case IDC_TOOL_CIRCLE:
            return IDC_CURSOR_CIRCLE;
        case IDC_TOOL_UNDERLINE:
            return IDC_CURSOR_UNDERLINE;
        case IDC_TOOL_ERASER:
            return IDC_CURSOR_ERASER;
        // Handwriting and the arc have no case of their own and end here.
        default:
            return IDC_CURSOR_DEFAULT;
    }
}

int BoardCursorForPen(int penId)
{
    switch (penId) {
        case IDC_PEN_PENCIL:
            return IDC_CURSOR_PENCIL;
        case IDC_PEN_BRUSH:
            return IDC_CURSOR_BRUSH;
        case IDC_PEN_MARKER:
            return IDC_CURSOR_MARKER;
        default:
            return IDC_CURSOR_DEFAULT;
    }
}

std::optional<int> ColorSlotForCommand(int commandId)
{
    const int slot = commandId - IDC_COLOR_1;
    // With four slots, IDC_COLOR_1 + 3 gives slot 3 and IDC_COLOR_1 + 4 gives none; a lower id
    // makes the difference negative.
    if (slot < 0 || slot >= kColorSlots)
        return std::nullopt;
    return slot;
}

std::optional<int> WidthSlotForCommand(int commandId)
{
    const int slot = commandId - IDC_WIDTH_1;
    if (slot < 0 || slot >= kWidthSlots)
        return std::nullopt;
    return slot;
}

std::optional<ScrollPosition> CornerScroll(int corner, int32_t zoom, int32_t pageWidth, int32_t pageHeight,
                                           int32_t clientWidth, int32_t clientHeight)
{
    if (zoom <= 1)
        return std::nullopt;
    // The scrolled extent is twice the page: 800 wide in a client 1000 wide gives 1600 - 1000 =
    // 600.
    const int32_t right = 2 * pageWidth - clientWidth;
    const int32_t bottom = 2 * pageHeight - clientHeight;
    switch (corner) {
        case 0:
            return ScrollPosition{0, 0};
        case 1:
            return ScrollPosition{right, 0};
        case 2:
            return ScrollPosition{0, bottom};
        case 3:
            return ScrollPosition{right, bottom};
        default:
            return std::nullopt;
    }
}

}  // namespace drawing_commands

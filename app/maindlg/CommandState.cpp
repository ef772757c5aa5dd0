/*
 * Answers from one copied snapshot of the program's state which commands can be used, which are
 * shown and which look selected. The three questions read that copy alone and change nothing, so
 * they can be asked in any order and agree with each other. An id without a rule of its own counts
 * as enabled, visible and not selected. The two id lists tell the dialog what to loop over: it
 * applies enabling and visibility to the governed ids, then selection to the selectable ones and
 * the slots.
 */
#include "app/maindlg/CommandState.h"

#include <algorithm>

#include "uikit/resource/ResourceIds.h"

namespace {

// The preview-bar toggle is governed too: it hides outside Board mode.
constexpr unsigned kGovernedIds[] = {IDC_MENU_BUTTON,
                                     IDC_CAPTURE_SCREEN,
                                     IDC_WINDOW_MODE,
                                     IDC_BOARD_MODE,
                                     IDC_PREVIEW_TOGGLE,
                                     IDC_IMPORT_FILE,
                                     IDC_IMPORT_PICTURE,
                                     IDC_PEN_POINTER,
                                     IDC_PEN_SPEED,
                                     IDC_PEN_BRUSH,
                                     IDC_PEN_MARKER,
                                     IDC_TOOL_HANDWRITE,
                                     IDC_TOOL_LINE,
                                     IDC_TOOL_RECT,
                                     IDC_TOOL_CIRCLE,
                                     IDC_TOOL_UNDERLINE,
                                     IDC_TOOL_ERASER,
                                     IDC_ERASE_ALL,
                                     IDC_PAGE_UP,
                                     IDC_PAGE_DOWN,
                                     IDC_NEW_PAGE,
                                     IDC_DELETE_PAGE,
                                     IDC_CAPTURE,
                                     IDC_UNDO,
                                     IDC_MAGNIFIER,
                                     IDC_CAMERA,
                                     IDC_RECORD,
                                     IDC_REPLAY,
                                     IDC_PAUSE_RECORDING,
                                     IDC_STOP_RECORDING,
                                     IDC_OPEN_FILE,
                                     IDC_SAVE_FILE,
                                     1011,
                                     1012,
                                     1013,
                                     1014,
                                     1015,
                                     1016,
                                     1021,
                                     1022,
                                     1023,
                                     1024,
                                     1025,
                                     1026,
                                     ID_APP_EXIT,
                                     ID_NEW_PAGE,
                                     ID_DELETE_PAGE,
                                     ID_CAPTURE,
                                     ID_FILE_OPEN,
                                     ID_FILE_SAVE};
// Guards against an id lost or added by accident; a deliberate change to the list must change this
// number too.
static_assert(std::size(kGovernedIds) == 50);

// Pens and tools, plus the pause button. The slots and the magnifier are left out because the
// dialog updates them separately.
constexpr unsigned kSelectableIds[] = {IDC_PEN_POINTER,    IDC_PEN_PENCIL,  IDC_PEN_BRUSH,
                                       IDC_PEN_SPEED,      IDC_PEN_MARKER,  IDC_TOOL_HANDWRITE,
                                       IDC_TOOL_LINE,      IDC_TOOL_RECT,   IDC_TOOL_CIRCLE,
                                       IDC_TOOL_UNDERLINE, IDC_TOOL_ERASER, IDC_PAUSE_RECORDING};

// Both ends belong to the range: with 1011 and 1016, id 1016 is inside and 1017 is not.
bool InRange(unsigned id, unsigned first, unsigned last)
{
    return id >= first && id <= last;
}

}  // namespace

// The span points at a constant array that lives as long as the program, so callers may keep it.
std::span<const unsigned> CommandState::GovernedIds()
{
    return kGovernedIds;
}

std::span<const unsigned> CommandState::SelectableIds()
{
    return kSelectableIds;
}

// Decides by mode first, then by recording, page count or undo where a command depends on them.
bool CommandState::IsEnabled(unsigned id) const
{
    const ProgramState& s = m_state;
    const bool board = s.mode == MainMode::Board;
    const bool window = s.mode == MainMode::Window;
    const bool replay = s.mode == MainMode::Replay;
    switch (id) {
        case IDC_CAPTURE_SCREEN:
            return board || s.mode == MainMode::CaptureScreen;
        case IDC_WINDOW_MODE:
            return !replay && s.windows5OrLater;
        case IDC_BOARD_MODE:
            return !replay;
        case IDC_IMPORT_FILE:
        case IDC_IMPORT_PICTURE:
        case IDC_OPEN_FILE:
        case IDC_SAVE_FILE:
            // Leaves Board and CaptureScreen as the modes with file commands.
            return !window && !replay;
        case IDC_PEN_POINTER:
        case IDC_PEN_BRUSH:
        case IDC_PEN_SPEED:
        case IDC_PEN_MARKER:
        case IDC_TOOL_HANDWRITE:
        case IDC_TOOL_LINE:
        case IDC_TOOL_RECT:
        case IDC_TOOL_CIRCLE:
        case IDC_TOOL_UNDERLINE:
        case IDC_TOOL_ERASER:
        case IDC_ERASE_ALL:
        case IDC_RECORD:
            return !replay;
        case ID_FILE_SAVE:
            // Enabled in each mode, unlike IDC_SAVE_FILE above.
            return true;
        case IDC_CAMERA:
            // While a recording runs, the camera button works only if that recording uses the
            // camera. With no recording, the setting alone decides.
            return s.cameraEnabled && (!s.recording || s.recordingUsesCamera);
        case IDC_REPLAY:
            return !replay && !s.recording;
        case IDC_PAGE_UP:
        case IDC_PAGE_DOWN:
            // A running slide show keeps the page buttons usable outside Board mode.
            return board || s.slideShowRunning;
        case IDC_NEW_PAGE:
        case ID_NEW_PAGE:
            // The limit is the highest page count allowed: with a limit of 10, the command works
            // at 9 pages and is disabled at 10. A limit of 0 disables it altogether.
            return board && s.pageCount < s.pageLimit;
        case IDC_DELETE_PAGE:
        case ID_DELETE_PAGE:
            // The last remaining page can be deleted as well, since a count of 1 passes.
            return board && s.pageCount > 0;
        case IDC_CAPTURE:
        case ID_CAPTURE:
            return s.mode == MainMode::CaptureScreen;
        case IDC_UNDO:
            return s.canUndo;
        case IDC_MAGNIFIER:
            return !window;
        default:
            // Colour 1011-1016 and width 1021-1026 slots, tool 1040-1043.
            if (InRange(id, 1011, 1016) || InRange(id, 1021, 1026))
                return !replay;
            // Reached by ids such as the pause and stop buttons and ID_APP_EXIT, which no mode
            // disables.
            return true;
    }
}

bool CommandState::IsVisible(unsigned id) const
{
    const bool board = m_state.mode == MainMode::Board;
    // Stop also shows during a replay. Record uses the exact opposite, so one of the two is
    // visible at a time, never both.
    const bool stopShown = m_state.mode == MainMode::Replay || m_state.recording;
    switch (id) {
        case IDC_WINDOW_MODE:
        case IDC_PREVIEW_TOGGLE:
            return board;
        case IDC_BOARD_MODE:
            return !board;
        case IDC_STOP_RECORDING:
            return stopShown;
        case IDC_RECORD:
            return !stopShown;
        default:
            return true;
    }
}

// The order of the tests matters, as an id can fit more than one of them.
bool CommandState::IsSelected(unsigned id) const
{
    const ProgramState& s = m_state;
    // Tested ahead of the list below, which also contains this id and would ignore the paused
    // state.
    if (id == IDC_PAUSE_RECORDING)
        return s.recordingPaused || static_cast<int>(id) == s.toolId || static_cast<int>(id) == s.penId;
    // A zoom of 1 is the normal size; other values count as magnified.
    if (id == IDC_MAGNIFIER)
        return s.zoom != 1;
    // The tool and the pen are compared separately, so a tool button and a pen button can be
    // selected together.
    if (std::find(std::begin(kSelectableIds), std::end(kSelectableIds), id) != std::end(kSelectableIds))
        return static_cast<int>(id) == s.toolId || static_cast<int>(id) == s.penId;
    // Slots count from 0, so IDC_COLOR_3 is selected when colorSlot is 2. This needs consecutive
    // ids, as do the width slots below.
    if (InRange(id, IDC_COLOR_1, IDC_COLOR_4))
        return static_cast<int>(id - IDC_COLOR_1) == s.colorSlot;
    if (InRange(id, IDC_WIDTH_1, IDC_WIDTH_3))
        return static_cast<int>(id - IDC_WIDTH_1) == s.widthSlot;
    return false;
}

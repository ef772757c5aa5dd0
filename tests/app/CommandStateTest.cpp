// The main dialog's command rules, natively: enabled, shown and selected
// states per mode, the drawing commands' tables and the guard's mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/maindlg/CommandGuard.h"
#include "app/maindlg/CommandState.h"
#include "app/maindlg/DrawingCommands.h"
#include "uikit/resource/ResourceIds.h"
#include "board/stream/ApErrorCodes.h"
#include "recorder/EncException.h"
#include "remote/rfb/CAvException.h"

namespace {

namespace dc = drawing_commands;

// Checks the command rules as plain functions of values, with no dialog on the screen. Tests start
// from a state with three pages out of a hundred, so neither page limit interferes, then change
// single fields and ask a CommandState built from the result. The drawing commands are looked up
// by id in tables that give names, pens, cursors and settings slots. For failures, an exception
// pointer is first turned into a CApException, and the code to show is then chosen from that by
// the kind of command.
ProgramState InMode(MainMode mode)
{
    ProgramState state;
    state.mode = mode;
    state.pageCount = 3;
    state.pageLimit = 100;
    return state;
}

TEST(CommandStateTest, ControlStatePerModeFollowsTheTable)
{
    struct Row {
        // The four flags stand in the order of the modes array below; the loop pairs them by
        // index, so the two must change together.
        unsigned id;
        bool board, window, capture, replay;
    };
    // A toolbar button and a menu command for a similar action can differ: IDC_SAVE_FILE is off in
    // window and replay mode, while ID_FILE_SAVE stays on in all four.
    const Row rows[] = {
        {IDC_CAPTURE_SCREEN, true, false, true, false}, {IDC_WINDOW_MODE, true, true, true, false},
        {IDC_BOARD_MODE, true, true, true, false},      {IDC_IMPORT_FILE, true, false, true, false},
        {IDC_OPEN_FILE, true, false, true, false},      {IDC_SAVE_FILE, true, false, true, false},
        {IDC_PEN_BRUSH, true, true, true, false},       {IDC_TOOL_ERASER, true, true, true, false},
        {IDC_COLOR_4, true, true, true, false},         {1016, true, true, true, false},
        {IDC_WIDTH_3, true, true, true, false},         {IDC_RECORD, true, true, true, false},
        {IDC_REPLAY, true, true, true, false},          {ID_FILE_SAVE, true, true, true, true},
        {IDC_PAGE_UP, true, false, false, false},       {IDC_PAGE_DOWN, true, false, false, false},
        {IDC_NEW_PAGE, true, false, false, false},      {ID_NEW_PAGE, true, false, false, false},
        {IDC_DELETE_PAGE, true, false, false, false},   {IDC_CAPTURE, false, false, true, false},
        {ID_CAPTURE, false, false, true, false},        {IDC_MAGNIFIER, true, false, true, true},
        {IDC_MENU_BUTTON, true, true, true, true},
    };
    const MainMode modes[] = {MainMode::Board, MainMode::Window, MainMode::CaptureScreen, MainMode::Replay};
    for (const Row& row : rows) {
        const bool expected[] = {row.board, row.window, row.capture, row.replay};
        for (int m = 0; m < 4; ++m) {
            EXPECT_EQ(CommandState(InMode(modes[m])).IsEnabled(row.id), expected[m])
                << "id " << row.id << " mode " << m;
        }
    }
}

TEST(CommandStateTest, StateDependentRules)
{
    ProgramState s = InMode(MainMode::Board);
    // Board mode normally allows this command, so the flag alone turns it off.
    s.windows5OrLater = false;
    EXPECT_FALSE(CommandState(s).IsEnabled(IDC_WINDOW_MODE));

    s = InMode(MainMode::Window);
    // The table above has the page buttons off in window mode; a running slide show is what turns
    // them on.
    s.slideShowRunning = true;
    EXPECT_TRUE(CommandState(s).IsEnabled(IDC_PAGE_UP)) << "forwarded to the slide show";
    EXPECT_TRUE(CommandState(s).IsEnabled(IDC_PAGE_DOWN));

    s = InMode(MainMode::Board);
    // Reaching the limit is enough: with 5 pages of 5 there is no room for another.
    s.pageCount = s.pageLimit = 5;
    EXPECT_FALSE(CommandState(s).IsEnabled(IDC_NEW_PAGE)) << "at the page limit";
    s.pageCount = 0;
    EXPECT_FALSE(CommandState(s).IsEnabled(IDC_DELETE_PAGE));

    // Starting again from InMode drops the page counts set above, so just the undo flag differs
    // between the two checks.
    s = InMode(MainMode::Board);
    EXPECT_FALSE(CommandState(s).IsEnabled(IDC_UNDO));
    s.canUndo = true;
    EXPECT_TRUE(CommandState(s).IsEnabled(IDC_UNDO));

    // The camera: enabled in the settings, and not during a recording without it.
    s = InMode(MainMode::Board);
    EXPECT_FALSE(CommandState(s).IsEnabled(IDC_CAMERA));
    s.cameraEnabled = true;
    EXPECT_TRUE(CommandState(s).IsEnabled(IDC_CAMERA));
    // One flag affects two commands: replay is blocked by the recording itself, the camera only
    // until the recording is known to use it.
    s.recording = true;
    EXPECT_FALSE(CommandState(s).IsEnabled(IDC_CAMERA));
    EXPECT_FALSE(CommandState(s).IsEnabled(IDC_REPLAY));
    s.recordingUsesCamera = true;
    EXPECT_TRUE(CommandState(s).IsEnabled(IDC_CAMERA));
}

TEST(CommandStateTest, VisibilityFollowsModeAndRecording)
{
    // The two mode buttons take turns: board mode offers the way to window mode, and the other
    // modes offer the way back.
    const CommandState board(InMode(MainMode::Board));
    EXPECT_TRUE(board.IsVisible(IDC_WINDOW_MODE));
    EXPECT_TRUE(board.IsVisible(IDC_PREVIEW_TOGGLE));
    EXPECT_FALSE(board.IsVisible(IDC_BOARD_MODE));
    EXPECT_TRUE(board.IsVisible(IDC_RECORD));
    EXPECT_FALSE(board.IsVisible(IDC_STOP_RECORDING));
    for (MainMode mode : {MainMode::Window, MainMode::CaptureScreen, MainMode::Replay}) {
        const CommandState other(InMode(mode));
        EXPECT_FALSE(other.IsVisible(IDC_WINDOW_MODE));
        EXPECT_FALSE(other.IsVisible(IDC_PREVIEW_TOGGLE));
        EXPECT_TRUE(other.IsVisible(IDC_BOARD_MODE));
        // No recording runs in these states, yet replay mode shows the stop button, so its
        // visibility does not depend on recording alone.
        EXPECT_EQ(other.IsVisible(IDC_STOP_RECORDING), mode == MainMode::Replay);
    }
    ProgramState recording = InMode(MainMode::Window);
    recording.recording = true;
    EXPECT_TRUE(CommandState(recording).IsVisible(IDC_STOP_RECORDING));
    EXPECT_FALSE(CommandState(recording).IsVisible(IDC_RECORD));
}

TEST(CommandStateTest, SelectedButtonsAreToolPenAndSlots)
{
    ProgramState s = InMode(MainMode::Board);
    s.toolId = IDC_TOOL_LINE;
    s.penId = IDC_PEN_PENCIL;
    // Slots count from zero while the command names count from one: slot 2 is IDC_COLOR_3 and
    // width slot 0 is IDC_WIDTH_1.
    s.colorSlot = 2;
    s.widthSlot = 0;
    const CommandState state(s);
    // Expects just the line tool and the pencil to be selected. The chosen colour and width are
    // selected too, so this list must not contain their ids; they are checked separately below.
    for (unsigned id : CommandState::SelectableIds()) {
        EXPECT_EQ(state.IsSelected(id), id == IDC_TOOL_LINE || id == IDC_PEN_PENCIL) << id;
    }
    EXPECT_TRUE(state.IsSelected(IDC_COLOR_3));
    EXPECT_FALSE(state.IsSelected(IDC_COLOR_1));
    EXPECT_TRUE(state.IsSelected(IDC_WIDTH_1));
    EXPECT_FALSE(state.IsSelected(IDC_WIDTH_2));
    EXPECT_FALSE(state.IsSelected(IDC_MAGNIFIER));
    // The magnifier has no id stored in the state; its selection follows from the zoom factor.
    s.zoom = 2;
    EXPECT_TRUE(CommandState(s).IsSelected(IDC_MAGNIFIER));
}

TEST(CommandStateTest, GovernsTheToolbarAndTheAccelerators)
{
    const auto ids = CommandState::GovernedIds();
    // A fixed total catches a command added or dropped by accident; a deliberate change to the
    // governed ids has to update it.
    EXPECT_EQ(ids.size(), 50u);
    // The ids are converted to unsigned so that the braced list has a single element type to
    // deduce.
    for (unsigned id : {unsigned{ID_APP_EXIT}, unsigned{ID_CAPTURE}, unsigned{ID_NEW_PAGE}, unsigned{1016},
                        unsigned{IDC_PREVIEW_TOGGLE}})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
}

TEST(DrawingCommandsTest, ToolsImplyTheirPenAndCursor)
{
    struct Case {
        int tool;
        const char* name;
        int pen;
        int cursor;
    };
    // Handwriting brings the brush and the six other tools the pencil. The arc has no cursor of
    // its own and shares the default one with handwriting.
    const Case cases[] = {
        {IDC_TOOL_HANDWRITE, "handwrite", IDC_PEN_BRUSH, IDC_CURSOR_DEFAULT},
        {IDC_TOOL_LINE, "line", IDC_PEN_PENCIL, IDC_CURSOR_LINE},
        {IDC_TOOL_RECT, "rect", IDC_PEN_PENCIL, IDC_CURSOR_RECT},
        {IDC_TOOL_CIRCLE, "circle", IDC_PEN_PENCIL, IDC_CURSOR_CIRCLE},
        {IDC_TOOL_ARC, "arc", IDC_PEN_PENCIL, IDC_CURSOR_DEFAULT},
        {IDC_TOOL_UNDERLINE, "underline", IDC_PEN_PENCIL, IDC_CURSOR_UNDERLINE},
        {IDC_TOOL_ERASER, "erase", IDC_PEN_PENCIL, IDC_CURSOR_ERASER},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(dc::IsToolCommand(c.tool));
        EXPECT_STREQ(dc::KindName(c.tool), c.name);
        EXPECT_EQ(dc::PenForTool(c.tool), c.pen) << c.name;
        EXPECT_EQ(dc::BoardCursorForTool(c.tool), c.cursor) << c.name;
    }
    struct PenCase {
        int pen;
        const char* name;
        int cursor;
    };
    // The cursor here comes from the pen, looked up apart from the tool's: the pencil pen has a
    // pencil cursor, although the line tool that implies it shows the line cursor.
    const PenCase pens[] = {
        {IDC_PEN_POINTER, "pointer", IDC_CURSOR_DEFAULT}, {IDC_PEN_PENCIL, "pencil", IDC_CURSOR_PENCIL},
        {IDC_PEN_BRUSH, "brushpen", IDC_CURSOR_BRUSH},    {IDC_PEN_SPEED, "speedpen", IDC_CURSOR_DEFAULT},
        {IDC_PEN_MARKER, "magicpen", IDC_CURSOR_MARKER},
    };
    for (const PenCase& p : pens) {
        EXPECT_TRUE(dc::IsPenCommand(p.pen));
        EXPECT_STREQ(dc::KindName(p.pen), p.name);
        EXPECT_EQ(dc::BoardCursorForPen(p.pen), p.cursor) << p.name;
    }
    // Ids that are neither tool nor pen give a null name, so a caller has to check before using it
    // as text.
    EXPECT_EQ(dc::KindName(IDC_UNDO), nullptr);
    EXPECT_FALSE(dc::IsToolCommand(IDC_ERASE_ALL));
}

TEST(DrawingCommandsTest, SlotClicksStayWithinTheSettingsArrays)
{
    // The result tells "no slot" apart from slot 0, so the first colour counts as found while an
    // id outside the range is empty. That keeps a stray id from indexing the settings arrays.
    EXPECT_EQ(dc::ColorSlotForCommand(IDC_COLOR_1), 0);
    EXPECT_EQ(dc::ColorSlotForCommand(IDC_COLOR_4), 3);
    for (int id : {1015, IDC_COLOR_LAST, 1010})
        EXPECT_FALSE(dc::ColorSlotForCommand(id)) << id;
    EXPECT_EQ(dc::WidthSlotForCommand(IDC_WIDTH_1), 0);
    EXPECT_EQ(dc::WidthSlotForCommand(IDC_WIDTH_3), 2);
    for (int id : {1024, IDC_WIDTH_LAST, 1020})
        EXPECT_FALSE(dc::WidthSlotForCommand(id)) << id;
}

TEST(DrawingCommandsTest, CornerScrollOfTheMagnifiedBoard)
{
    struct Case {
        int corner;
        int32_t x, y;
    };
    // Corner 1 is the right edge, 2 the bottom and 3 both. At zoom 2 a 1024 x 768 board measures
    // 2048 x 1536; less the 1024 x 700 view, that leaves a scroll of 1024 across and 836 down.
    const Case cases[] = {{0, 0, 0}, {1, 1024, 0}, {2, 0, 836}, {3, 1024, 836}};
    for (const Case& c : cases) {
        const auto at = dc::CornerScroll(c.corner, 2, 1024, 768, 1024, 700);
        ASSERT_TRUE(at) << c.corner;
        EXPECT_EQ(at->x, c.x);
        EXPECT_EQ(at->y, c.y);
    }
    EXPECT_FALSE(dc::CornerScroll(4, 2, 1024, 768, 1024, 700));
    EXPECT_FALSE(dc::CornerScroll(-1, 2, 1024, 768, 1024, 700));
    // At zoom 1 the board is still 68 pixels taller than the view, but the corner commands give no
    // position without magnification.
    EXPECT_FALSE(dc::CornerScroll(3, 1, 1024, 768, 1024, 700)) << "not magnified";
}

TEST(CommandGuardTest, EveryFailureBecomesACodeAndText)
{
    struct Case {
        std::exception_ptr failure;
        int32_t code;
        const char* text;
    };
    // The three exception types of the program keep their own code and text. Another
    // std::exception keeps its text under the general internal code, and a thrown value of any
    // other type gets a fixed text as well.
    const Case cases[] = {
        {std::make_exception_ptr(CApException(kErrInvalidBoardFile, "bad pages")), kErrInvalidBoardFile,
         "bad pages"},
        {std::make_exception_ptr(morvu::CEncException(morvu::kEncDirectShowError, "graph")),
         morvu::kEncDirectShowError, "graph"},
        {std::make_exception_ptr(morvu::CAvException(morvu::kAvFailedToAuth, "auth")), morvu::kAvFailedToAuth,
         "auth"},
        {std::make_exception_ptr(std::runtime_error("disk full")), kErrSystemInternal, "disk full"},
        {std::make_exception_ptr(42), kErrSystemInternal, "General failure"},
        {nullptr, kErrSystemInternal, "General failure"},
    };
    for (const Case& c : cases) {
        // The null pointer in the last case needs handling of its own, because rethrowing a null
        // exception_ptr is undefined behaviour.
        const CApException e = ToApException(c.failure);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.text);
    }
}

TEST(CommandGuardTest, BoardFileCommandsReplaceOnlyTheWrongTagCode)
{
    // The same wrong-type failure is shown differently by context: board file commands report a
    // bad file format, others the code as thrown. A missing path keeps its code even for board
    // files, so the real cause is not hidden.
    const CApException wrongTag(kErrIncorrectType, "");
    const CApException missing(kErrOpenPathNotFound, "");
    EXPECT_EQ(ShownErrorCode(wrongTag, GuardCodes::BoardFile), kErrInvalidBoardFileFormat);
    EXPECT_EQ(ShownErrorCode(wrongTag, GuardCodes::AsThrown), kErrIncorrectType);
    EXPECT_EQ(ShownErrorCode(missing, GuardCodes::BoardFile), kErrOpenPathNotFound);
}

}  // namespace

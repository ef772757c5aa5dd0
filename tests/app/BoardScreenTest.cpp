// The board as a user of a Linux desktop meets it, checked on the X display:
// openbox manages the program's windows and an xterm and a clock are open
// beneath it. The preview bar leaves the board's edge alone until the
// pointer comes to it, the first stroke starts where the button went down,
// a picture imported as the page's background shows over all the board, and
// the board comes back over its full-screen owner after the Erase All box.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "DesktopWindow.h"
#include "ManagedDesktop.h"
#include "ProgramTestFixture.h"
#include "XInput.h"
#include "XScreen.h"
#include "tests/support/TestBitmaps.h"
#include "tests/support/TestOutput.h"
#include "uikit/resource/ResourceIds.h"

using namespace tamo::test;

namespace {

// How long the test waits for what the screen should show.
constexpr DWORD kShownMs = 10000;
// The pen's colour and the page's on a new board (the settings' defaults).
constexpr COLORREF kRed = RGB(0xFF, 0, 0);
constexpr COLORREF kPage = RGB(0x00, 0x50, 0x0F);
// The bar's own background between and below its thumbnails.
constexpr COLORREF kBlack = RGB(0, 0, 0);
// The open bar is 200 pixels wide: a row beside the edge, and a point of
// the open bar below the first thumbnail.
constexpr LONG kEdgeColumns = 30;
constexpr POINT kInsideOpenBar = {100, 600};

struct BoxSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK MatchYesNoBox(HWND window, LPARAM data)
{
    auto& search = *reinterpret_cast<BoxSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search.process && IsWindowVisible(window) && GetDlgItem(window, IDYES))
        search.found = window;
    return search.found == nullptr;
}

class BoardScreenTest : public BoardProgramTest {
protected:
    void SetUp() override
    {
        m_work = FreshFolder(L"board-screen-work");
        m_input = std::make_unique<XInput>(m_work);
        m_xterm = std::make_unique<DesktopWindow>(m_work);
        m_clock = std::make_unique<DesktopClock>(m_work);
        ASSERT_TRUE(m_xterm->Started() && m_clock->Started())
            << "xterm and xclock (scripts/setup installs them)";
        m_desktop = std::make_unique<ManagedDesktop>(m_work);
        ASSERT_TRUE(m_desktop->Started()) << "openbox (scripts/setup installs it)";
        XScreen screen(m_work);
        const POINT xterm{(kInside.left + kInside.right) / 2, (kInside.top + kInside.bottom) / 2};
        ASSERT_TRUE(ScreenShowsNear(screen, xterm, kDesktopColour, true, kStartMs)) << "the xterm shows";
    }

    // Waits until the picture of the screen satisfies `shows`; false when it
    // did not within the time, with a picture of the screen saved.
    template <typename Shows>
    bool ScreenShows(Shows shows, const wchar_t* failedShot, DWORD timeoutMs = kShownMs)
    {
        XScreen screen(m_work);
        const ULONGLONG deadline = GetTickCount64() + timeoutMs;
        do {
            if (screen.Grab() && shows(screen))
                return true;
            Sleep(50);
        } while (GetTickCount64() < deadline);
        // Saved before the test goes on to end the program.
        const std::wstring shot = OutputPath(failedShot);
        DeleteFileW(shot.c_str());
        XScreen(m_work).SavePng(shot);
        Eventually([&] { return GetFileAttributesW(shot.c_str()) != INVALID_FILE_ATTRIBUTES; }, kShownMs);
        return false;
    }

    // The first pixel of a rectangle not near the colour, described; empty
    // when all are.
    static std::string Stray(const XScreen& screen, const RECT& area, LONG step, COLORREF colour)
    {
        for (LONG y = area.top; y < area.bottom; y += step) {
            for (LONG x = area.left; x < area.right; x += step) {
                if (!Near(screen.Pixel(x, y), colour))
                    return std::to_string(x) + "," + std::to_string(y) + " shows " + Hex(screen.Pixel(x, y));
            }
        }
        return {};
    }

    // The board's left edge, every pixel of it, as the page shows.
    std::string EdgeStray(const XScreen& screen) const
    {
        const RECT edge{0, 40, kEdgeColumns, BoardBottom() - 40};
        return Stray(screen, edge, 1, kPage);
    }

    LONG BoardBottom() const
    {
        RECT board{};
        GetWindowRect(m_canvas, &board);
        return board.bottom;
    }

    // xdotool's words for a drag with the left button along a row, in steps
    // of 10 pixels.
    static std::string Drag(LONG fromX, LONG toX, LONG y)
    {
        std::string drag =
            "mousemove --sync " + std::to_string(fromX) + " " + std::to_string(y) + " mousedown 1";
        for (LONG x = fromX + 10; x <= toX; x += 10)
            drag += " mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.01";
        return drag + " mouseup 1";
    }

    // Where the strokes of the Erase All test go: rows above the box, which
    // shows at the screen's middle.
    static constexpr LONG kInkFromX = 300;
    static constexpr LONG kInkToX = 700;

    // Some pixel of the row near the colour, where the strokes go.
    static bool RowShows(const XScreen& screen, LONG y, COLORREF colour)
    {
        for (LONG x = kInkFromX - 5; x <= kInkToX + 5; ++x) {
            if (Near(screen.Pixel(x, y), colour))
                return true;
        }
        return false;
    }

    // The board after the owner window had its turn: the page at four points
    // clear of the box and the bars, and the strokes' row with ink or
    // without it. What the screen shows instead, described; empty when it is
    // so.
    static std::string PageStray(const XScreen& screen, LONG inkY, bool inkShown)
    {
        constexpr POINT kPagePoints[] = {{200, 100}, {820, 100}, {200, 650}, {820, 650}};
        for (POINT at : kPagePoints) {
            if (!Near(screen.Pixel(at.x, at.y), kPage))
                return std::to_string(at.x) + "," + std::to_string(at.y) + " shows " +
                       Hex(screen.Pixel(at.x, at.y));
        }
        if (RowShows(screen, inkY, kRed) != inkShown)
            return inkShown ? "no ink" : "the ink still shows";
        return {};
    }

    // A shown box of the program's with a Yes button.
    HWND YesNoBox() const
    {
        BoxSearch search{m_program->Id(), nullptr};
        EnumWindows(MatchYesNoBox, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // The pointer moved by the X server, as a user moves it.
    void PointerTo(POINT at)
    {
        ASSERT_TRUE(m_input->Run("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y)));
    }

    std::wstring m_work;
    std::unique_ptr<XInput> m_input;
    std::unique_ptr<DesktopWindow> m_xterm;
    std::unique_ptr<DesktopClock> m_clock;
    std::unique_ptr<ManagedDesktop> m_desktop;
    std::string m_seen;
};

TEST_F(BoardScreenTest, UnderOpenboxThePreviewBarHidesAtTheEdgeAndSlidesOutOnHover)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(L"board-screen-preview"));
    // Ink on the first page, then a second, blank page.
    // (Checked near its end: the bar is not about where a stroke starts.)
    const POINT ink{580, 500};
    ASSERT_TRUE(m_input->Run(Drag(ink.x - 180, ink.x + 20, ink.y)));
    ASSERT_TRUE(ScreenShows([&](const XScreen& s) { return Near(s.Pixel(ink.x, ink.y), kRed); },
                            L"board-screen-preview-ink.png"));
    PointerTo({600, 300});
    const RECT newPage = driver::ReadControl(m_dialog, IDC_NEW_PAGE).screenRect;
    ASSERT_TRUE(m_input->Click({(newPage.left + newPage.right) / 2, (newPage.top + newPage.bottom) / 2}));
    ASSERT_EQ(PageReport(1), "Page 2 of 2");

    EXPECT_TRUE(ScreenShows([&](const XScreen& s) { return (m_seen = EdgeStray(s)).empty(); },
                            L"board-screen-preview-closed.png"))
        << "the closed bar leaves the board's edge to the page: " << m_seen;

    // The pointer on the edge slides the bar out; gone from it, in again.
    PointerTo({0, 300});
    PointerTo({1, 310});
    EXPECT_TRUE(ScreenShows(
        [&](const XScreen& s) { return Near(s.Pixel(kInsideOpenBar.x, kInsideOpenBar.y), kBlack); },
        L"board-screen-preview-hover.png"))
        << "the bar slides out on hover";
    PointerTo({600, 300});
    EXPECT_TRUE(ScreenShows([&](const XScreen& s) { return (m_seen = EdgeStray(s)).empty(); },
                            L"board-screen-preview-left.png"))
        << "the bar goes once the pointer has left: " << m_seen;

    // A page picked in the bar: the bar goes as well once the pointer leaves.
    PointerTo({0, 300});
    PointerTo({1, 310});
    ASSERT_TRUE(ScreenShows(
        [&](const XScreen& s) { return Near(s.Pixel(kInsideOpenBar.x, kInsideOpenBar.y), kBlack); },
        L"board-screen-preview-hover-again.png"));
    ASSERT_TRUE(m_input->Click({100, 80}));
    PointerTo({600, 300});
    EXPECT_TRUE(ScreenShows(
        [&](const XScreen& s) {
            return (m_seen = EdgeStray(s)).empty() && Near(s.Pixel(ink.x, ink.y), kRed);
        },
        L"board-screen-preview-picked.png"))
        << "the first page shows and the bar goes after it was picked: " << m_seen;
    ExitWithoutSaving();
}

TEST_F(BoardScreenTest, UnderOpenboxTheFirstStrokeStartsAtItsPress)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(L"board-screen-stroke"));
    const LONG y = 450;
    const LONG fromX = 300;
    const LONG toX = 600;
    // The first input the board gets.
    ASSERT_TRUE(m_input->Run(Drag(fromX, toX, y)));

    // Ink along the whole row from the press on, its first pixels too.
    const auto inked = [&](const XScreen& s) {
        for (LONG x = fromX + 1; x <= toX - 10; x += 4) {
            bool some = false;
            for (LONG dy = -2; dy <= 2 && !some; ++dy)
                some = Near(s.Pixel(x, y + dy), kRed);
            if (!some) {
                m_seen = "no ink at " + std::to_string(x) + "," + std::to_string(y);
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(ScreenShows(inked, L"board-screen-first-stroke.png")) << m_seen;
    ExitWithoutSaving();
}

TEST_F(BoardScreenTest, UnderOpenboxImportingAPictureRepaintsTheWholeBoard)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(L"board-screen-import"));
    RECT board{};
    GetWindowRect(m_canvas, &board);
    // A picture half the board's size, in a colour nothing else on screen
    // has: the page takes its size and shows centred, black around it.
    constexpr COLORREF kPicture = RGB(0xE0, 0xA0, 0x20);
    const LONG width = (board.right - board.left) / 2;
    const LONG height = (board.bottom - board.top) / 2;
    const std::wstring picture = m_folder + L"orange.bmp";
    ASSERT_TRUE(WriteFileBytes(picture, SolidBmpBytes(width, height, kPicture)));

    // Import Picture, Single Image, and the file named in the file dialog.
    const RECT button = driver::ReadControl(m_dialog, IDC_IMPORT_PICTURE).screenRect;
    ASSERT_TRUE(m_input->Click({(button.left + button.right) / 2, (button.top + button.bottom) / 2}));
    ASSERT_TRUE(driver::FindTopWindow(m_program->Id(), L"#32768", L"", kStartMs)) << "the picture menu";
    ASSERT_TRUE(m_input->Key("s"));
    HWND files = WindowWithControl(m_program->Id(), {0x47C, 0x480}, kStartMs);
    ASSERT_TRUE(files) << "the file dialog";
    HWND name = GetDlgItem(files, 0x47C);
    ASSERT_TRUE(Eventually([&] { return name && IsWindowVisible(name); }));
    ASSERT_TRUE(m_input->ClickMiddleOf(name));
    ASSERT_TRUE(m_input->Key("ctrl+a"));
    ASSERT_TRUE(m_input->Type(Narrow(picture)));
    ASSERT_TRUE(m_input->Key("Return"));
    ASSERT_TRUE(Eventually([&] { return !IsWindow(files); }, kStartMs)) << "the file dialog closes";

    // The whole board anew: the picture in the middle, black all around it,
    // nothing left of the page as it was.
    const LONG left = board.left + (board.right - board.left - width) / 2;
    const LONG top = board.top + (board.bottom - board.top - height) / 2;
    const RECT shown{left + 2, top + 2, left + width - 2, top + height - 2};
    const RECT around[] = {{board.left + kEdgeColumns, board.top + 2, board.right - 2, top - 2},
                           {board.left + kEdgeColumns, top + height + 2, board.right - 2, board.bottom - 2},
                           {board.left + kEdgeColumns, top, left - 2, top + height},
                           {left + width + 2, top, board.right - 2, top + height}};
    EXPECT_TRUE(ScreenShows(
        [&](const XScreen& s) {
            m_seen = Stray(s, shown, 16, kPicture);
            for (const RECT& side : around)
                m_seen += m_seen.empty() ? Stray(s, side, 16, kBlack) : "";
            return m_seen.empty();
        },
        L"board-screen-import.png"))
        << "the picture centred on a black board: " << m_seen;
    ExitWithoutSaving();
}

// The Erase All box answered with the mouse, a few times over: while the box
// is up its face shows (no window of ours over it); once it closes the X
// server shows the board, not its owner window: the page where the ink was,
// and a stroke drawn right after.
TEST_F(BoardScreenTest, UnderOpenboxTheBoardStaysOverItsOwnerAfterTheEraseAllBox)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(L"board-screen-erase"));
    const RECT erase = driver::ReadControl(m_dialog, IDC_ERASE_ALL).screenRect;
    const POINT eraseMiddle{(erase.left + erase.right) / 2, (erase.top + erase.bottom) / 2};
    // Points of the page away from the box, which shows at the screen's middle.
    constexpr int kRounds = 4;
    for (int round = 1; round <= kRounds; ++round) {
        const std::wstring name = L"board-screen-erase-" + std::to_wstring(round);
        // (Looked for anywhere on its row: how much of the first stroke after
        // start-up shows is not what this is about.)
        const LONG inkY = 130 + 40 * round;
        ASSERT_TRUE(m_input->Run(Drag(kInkFromX, kInkToX, inkY)));
        ASSERT_TRUE(ScreenShows([&](const XScreen& s) { return RowShows(s, inkY, kRed); },
                                (name + L"-ink.png").c_str()))
            << "round " << round << ": the stroke shows";

        ASSERT_TRUE(m_input->Click(eraseMiddle));
        HWND box = nullptr;
        HWND yes = nullptr;
        ASSERT_TRUE(Eventually(
            [&] {
                box = YesNoBox();
                return box && (yes = GetDlgItem(box, IDYES)) != nullptr;
            },
            kStartMs))
            << "round " << round << ": the Erase All box";
        RECT face{};
        ASSERT_TRUE(Eventually([&] { return IsWindowVisible(yes) && GetWindowRect(box, &face); }));
        // The box's own face, left and right of its buttons' row.
        RECT yesRect{};
        GetWindowRect(yes, &yesRect);
        const POINT boxFace[] = {{face.left + 8, yesRect.top + 2}, {face.right - 8, yesRect.top + 2}};
        EXPECT_TRUE(ScreenShows(
            [&](const XScreen& s) {
                for (POINT at : boxFace)
                    if (!Near(s.Pixel(at.x, at.y), GetSysColor(COLOR_BTNFACE)))
                        return (m_seen = Hex(s.Pixel(at.x, at.y))), false;
                return true;
            },
            (name + L"-box.png").c_str()))
            << "round " << round << ": the box shows, not " << m_seen;
        ASSERT_TRUE(m_input->ClickMiddleOf(yes));
        ASSERT_TRUE(Eventually([&] { return !IsWindow(box); }, kShownMs)) << "round " << round;

        EXPECT_TRUE(ScreenShows(
            [&](const XScreen& s) {
                m_seen = PageStray(s, inkY, false);
                return m_seen.empty();
            },
            (name + L"-erased.png").c_str()))
            << "round " << round << ": the erased page, not the owner window: " << m_seen;

        // Drawn right after, below the erased row.
        const LONG afterY = inkY + 20;
        ASSERT_TRUE(m_input->Run(Drag(kInkFromX, kInkToX, afterY)));
        EXPECT_TRUE(ScreenShows([&](const XScreen& s) { return RowShows(s, afterY, kRed); },
                                (name + L"-after.png").c_str()))
            << "round " << round << ": a stroke drawn after the box shows";
    }
    ExitWithoutSaving();
}

// The window manager raising the board's full-screen owner window over it in
// the X server, as it may when it hands the owner the focus (a box of ours
// closing): Wine's own order still has the board on top, so only the screen
// tells. The board comes back over the owner, with its ink.
TEST_F(BoardScreenTest, UnderOpenboxTheBoardComesBackWhenItsOwnerIsRaisedOverIt)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(L"board-screen-owner-raised"));
    const LONG inkY = 200;
    ASSERT_TRUE(m_input->Run(Drag(kInkFromX, kInkToX, inkY)));
    ASSERT_TRUE(ScreenShows([&](const XScreen& s) { return RowShows(s, inkY, kRed); },
                            L"board-screen-owner-raised-ink.png"));
    HWND owner = GetWindow(m_dialog, GW_OWNER);
    ASSERT_TRUE(owner);
    const auto ownerX = reinterpret_cast<UINT_PTR>(GetPropW(owner, L"__wine_x11_whole_window"));
    ASSERT_NE(ownerX, 0u) << "the owner's X window";
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(m_input->Run("windowactivate " + std::to_string(ownerX)));
        EXPECT_TRUE(ScreenShows(
            [&](const XScreen& s) {
                m_seen = PageStray(s, inkY, true);
                return m_seen.empty();
            },
            (L"board-screen-owner-raised-" + std::to_wstring(round) + L".png").c_str()))
            << "round " << round << ": the board with its ink, not the owner window: " << m_seen;
    }
    ExitWithoutSaving();
}

}  // namespace

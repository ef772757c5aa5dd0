// The text tool's input window in a real window: the font list, the sizes,
// the style and alignment buttons, completion in the font field and the
// callbacks its owner hears. A screenshot lands in test-output/app/.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uikit/resource/ResourceIds.h"
#include "board/tools/CTextInputDlg.h"
#include "board/elements/TextElem.h"
#include "platform/ui/AppModule.h"
#include "tests/support/TestOutput.h"

namespace {

// Dispatches what is waiting, then repeats until forMs milliseconds have passed. With the default
// 0 the body runs exactly once, since an unsigned difference is never below 0. Subtracting the
// start tick keeps the timing right even when GetTickCount wraps.
void Pump(DWORD forMs = 0)
{
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Timed calls pause between passes, so timers can come due without the loop spinning.
        if (forMs)
            Sleep(5);
    } while (GetTickCount() - start < forMs);
}

// Reads one list entry. A bad index makes CB_GETLBTEXTLEN return CB_ERR, which is negative and is
// taken as length 0, so the result is an empty string. The buffer has one char more for the
// terminating zero and is cut back after: "Arial" needs 6 chars and ends as 5.
std::string ItemText(HWND combo, int index)
{
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, index, 0);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return text;
}

// Gives at most 255 characters; GetWindowText cuts longer text to fit the buffer with its
// terminating zero.
std::string WindowTextOf(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Each test gets its own dialog, created and shown, with the four counters at zero. The counters
// are the only trace of the callbacks, so a test can tell both that a callback ran and how often.
class TextInputDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once for the suite, before the first dialog is created: the module handle and the
        // common control classes have to be in place by then.
        tamo::ui::Module().Init(GetModuleHandleW(nullptr));
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
    }

    void SetUp() override
    {
        // Set before Create, so a callback raised while the window is being built would be counted
        // too. The first test relies on this when it expects all counters to be zero.
        m_dialog.SetCallbacks(TextInputCallbacks{[this] { ++m_textChanged; }, [this] { ++m_fontChanged; },
                                                 [this] { ++m_alignmentChanged; }, [this] { ++m_done; }});
        // A fatal failure here makes gtest skip the test body, so the tests may use the window
        // without checking it again.
        ASSERT_NE(m_dialog.Create(nullptr), nullptr);
        m_dialog.ShowWindow(SW_SHOW);
        Pump();
    }

    // Sends the dialog the command a button sends its parent when clicked. The mouse handling of
    // the button itself is passed by. SendMessage returns after the dialog has handled the
    // command, so state and counters can be checked on the next line.
    void Click(UINT id)
    {
        SendMessageW(m_dialog.Handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(m_dialog.GetDlgItem(static_cast<int>(id))));
    }

    // Types into the font field the way the keyboard does: characters to
    // its edit child at the caret.
    void TypeIntoFontField(const std::string& text)
    {
        // The last argument is the WM_CHAR repeat count, one per character.
        for (char c : text)
            SendMessageA(m_dialog.FontList().EditField(), WM_CHAR, static_cast<WPARAM>(c), 1);
    }

    // Start and end of the selection in the font field, with the end exclusive. Equal numbers mean
    // a bare caret.
    std::pair<int, int> FontFieldSelection()
    {
        // CB_GETEDITSEL packs the start into the low word and the end into the high word of its
        // result.
        const LRESULT selection = m_dialog.FontList().SendMessage(CB_GETEDITSEL, 0, 0);
        return {LOWORD(selection), HIWORD(selection)};
    }

    CTextInputDlg m_dialog;
    int m_textChanged = 0;
    int m_fontChanged = 0;
    int m_alignmentChanged = 0;
    int m_done = 0;
};

}  // namespace

TEST_F(TextInputDlgTest, StartsWithSortedFontsArialSizeTwentyTwoAndPictureButtons)
{
    HWND fonts = m_dialog.FontList().Handle();
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(GetDlgCtrlID(fonts), IDC_TEXT_FONT);
    const int count = static_cast<int>(SendMessageA(fonts, CB_GETCOUNT, 0, 0));
    // The loop and the height check below need at least one font in the list.
    ASSERT_GT(count, 0);
    std::string firstArial;
    for (int i = 0; i < count; ++i) {
        const std::string face = ItemText(fonts, i);
        // Strictly less, so that a face and its terminating zero fit into kFaceNameChars
        // characters.
        EXPECT_LT(face.size(), CTextInputDlg::kFaceNameChars);
        if (i > 0) {
            // Neighbours are compared without regard to case, and equal ones are allowed.
            EXPECT_LE(lstrcmpiA(ItemText(fonts, i - 1).c_str(), face.c_str()), 0) << "unsorted at " << face;
        }
        // Compares only the first five characters, so "Arial Black" would match as well. The
        // empty() test keeps the first match in list order.
        if (firstArial.empty() &&
            CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, face.c_str(), 5, "Arial", 5) == CSTR_EQUAL)
            firstArial = face;
        EXPECT_NE(SendMessageA(fonts, CB_GETITEMDATA, i, 0), CB_ERR);
    }
    // The first face that begins with "Arial", or none where the system has none.
    EXPECT_EQ(m_dialog.GetFontName(), firstArial);
    // Holds in both directions: nothing is selected exactly when no face begins with "Arial".
    EXPECT_EQ(SendMessageA(fonts, CB_GETCURSEL, 0, 0) == CB_ERR, firstArial.empty());
    EXPECT_EQ(SendMessageA(fonts, CB_GETITEMHEIGHT, 0, 0), CFontComboBox::kItemHeight);

    HWND sizes = m_dialog.GetDlgItem(IDC_TEXT_SIZE);
    // The sizes in list order. They are not evenly spaced, and the preselected "22" is at index 9.
    const std::vector<std::string> offered = {"8",  "9",  "10", "11", "12", "13", "14", "16", "18", "22",
                                              "24", "28", "32", "36", "42", "48", "56", "64", "72"};
    // Asserted, so the loop below compares entry by entry over lists of the same length.
    ASSERT_EQ(SendMessageA(sizes, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(offered.size()));
    for (size_t i = 0; i < offered.size(); ++i)
        EXPECT_EQ(ItemText(sizes, static_cast<int>(i)), offered[i]);
    EXPECT_EQ(ItemText(sizes, static_cast<int>(SendMessageA(sizes, CB_GETCURSEL, 0, 0))), "22");
    EXPECT_EQ(m_dialog.FontSize(), 22);
    EXPECT_EQ(m_dialog.Style(), 0u);
    EXPECT_EQ(m_dialog.Alignment(), 0);

    for (UINT id : {IDC_TEXT_BOLD, IDC_TEXT_ITALIC, IDC_TEXT_UNDERLINE, IDC_TEXT_LEFT, IDC_TEXT_CENTER,
                    IDC_TEXT_RIGHT}) {
        SCOPED_TRACE(id);
        CAlphaBitmapButton* button = m_dialog.Button(id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->ImageCount(), 5);
        EXPECT_EQ(button->ImageWidth(), 24);
        EXPECT_EQ(button->GetExtendedStyle(), static_cast<DWORD>(kAbsHoverMode));
        EXPECT_FALSE(button->GetSelected());
        // Only underline has a string of its id, and so a tooltip.
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // A button may have no tooltip window at all, or one that holds no tool; both count as no
        // tooltip. The null check comes first so that the message goes only to an existing window.
        EXPECT_EQ(button->Tooltip() != nullptr && SendMessageW(button->Tooltip(), TTM_GETTOOLCOUNT, 0, 0) > 0,
                  id == IDC_TEXT_UNDERLINE);
    }
    // The text field has the focus from the start, so the user can type at once.
    EXPECT_EQ(GetFocus(), m_dialog.EditField());
    // The counters only ever grow, so a sum of zero means that none of the callbacks ran during
    // creation and showing.
    EXPECT_EQ(m_fontChanged + m_textChanged + m_alignmentChanged + m_done, 0);

    // The list dropped, for a person to look at.
    SendMessageA(fonts, CB_SHOWDROPDOWN, TRUE, 0);
    // Gives the dropped list time to paint before the window is captured.
    Pump(50);
    tamo::test::SaveWindowPng(m_dialog.Handle(), tamo::test::OutputPath(L"text-input.png"));
    SendMessageA(fonts, CB_SHOWDROPDOWN, FALSE, 0);
}

// Style buttons work independently of each other and report through the font callback. Alignment
// buttons exclude one another and report through the alignment callback.
TEST_F(TextInputDlgTest, StyleButtonsToggleTheirBitAndAlignmentButtonsChooseOne)
{
    const struct {
        UINT id;
        uint32_t bit;
    } styles[] = {{IDC_TEXT_BOLD, kTextStyleBold},
                  {IDC_TEXT_ITALIC, kTextStyleItalic},
                  {IDC_TEXT_UNDERLINE, kTextStyleUnderline}};
    // Expected total of font callbacks. Each style is clicked on and off again, so it runs 2, 4,
    // 6.
    int calls = 0;
    for (const auto& style : styles) {
        SCOPED_TRACE(style.id);
        Click(style.id);
        EXPECT_EQ(m_dialog.Style() & style.bit, style.bit);
        EXPECT_TRUE(m_dialog.Button(style.id)->GetSelected());
        Click(style.id);
        EXPECT_EQ(m_dialog.Style() & style.bit, 0u);
        EXPECT_FALSE(m_dialog.Button(style.id)->GetSelected());
        calls += 2;
        EXPECT_EQ(m_fontChanged, calls);
    }
    // Two styles at once: the second click must add its bit without clearing the first.
    Click(IDC_TEXT_BOLD);
    Click(IDC_TEXT_UNDERLINE);
    EXPECT_EQ(m_dialog.Style(), kTextStyleBold | kTextStyleUnderline);

    // Right comes before centre, so the expected values 0, 2, 1 do not simply follow the loop
    // index. The first click chooses left, which is already the alignment, and still has to raise
    // the callback and select the button.
    const struct {
        UINT id;
        int32_t alignment;
    } alignments[] = {{IDC_TEXT_LEFT, 0}, {IDC_TEXT_RIGHT, 2}, {IDC_TEXT_CENTER, 1}};
    for (size_t i = 0; i < std::size(alignments); ++i) {
        SCOPED_TRACE(alignments[i].id);
        Click(alignments[i].id);
        EXPECT_EQ(m_dialog.Alignment(), alignments[i].alignment);
        for (const auto& other : alignments)
            EXPECT_EQ(m_dialog.Button(other.id)->GetSelected(), other.id == alignments[i].id);
        EXPECT_EQ(m_alignmentChanged, static_cast<int>(i) + 1);
    }
    // The 6 calls of the loop and the 2 clicks after it make 8; the alignment clicks must have
    // added none.
    EXPECT_EQ(m_fontChanged, calls + 2);
}

TEST_F(TextInputDlgTest, ChosenSizesChangeTheFontTypedSizesDoNot)
{
    HWND sizes = m_dialog.GetDlgItem(IDC_TEXT_SIZE);
    // CB_SELECTSTRING moves the selection without telling the parent, so the CBN_SELCHANGE a
    // user's pick would cause is sent by hand. The search starts at the top because of the -1.
    const auto choose = [&](const char* size) {
        SendMessageA(sizes, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(size));
        SendMessageW(m_dialog.Handle(), WM_COMMAND, MAKEWPARAM(IDC_TEXT_SIZE, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(sizes));
    };
    // 22 is already the current size, yet picking it counts as a change.
    choose("22");
    EXPECT_EQ(m_fontChanged, 1);
    choose("48");
    EXPECT_EQ(m_fontChanged, 2);
    EXPECT_EQ(m_dialog.FontSize(), 48);

    // Typing a size that is not in the list leaves the chosen one.
    SendMessageA(sizes, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextA(sizes, "23");
    // Both notifications arrive while no list entry is selected. Neither may raise the font
    // callback or replace 48.
    SendMessageW(m_dialog.Handle(), WM_COMMAND, MAKEWPARAM(IDC_TEXT_SIZE, CBN_EDITCHANGE),
                 reinterpret_cast<LPARAM>(sizes));
    SendMessageW(m_dialog.Handle(), WM_COMMAND, MAKEWPARAM(IDC_TEXT_SIZE, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(sizes));
    EXPECT_EQ(m_fontChanged, 2);
    EXPECT_EQ(m_dialog.FontSize(), 48);
}

TEST_F(TextInputDlgTest, TypingDoneAndEnterReachTheOwnerAndKeepTheWindow)
{
    for (char c : std::string("ab\rcd"))
        SendMessageA(m_dialog.EditField(), WM_CHAR, static_cast<WPARAM>(c), 1);
    // One notification per typed character, five in all, although the text ends up with six
    // characters: the edit field stores Enter as "\r\n".
    EXPECT_EQ(m_textChanged, 5);
    EXPECT_EQ(m_dialog.GetText(), "ab\r\ncd");
    Click(IDC_TEXT_DONE);
    EXPECT_EQ(m_done, 1);
    // Enter in a one-line field closes nothing: the text stays.
    SendMessageW(m_dialog.Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // Lets posted messages run, so a close that was only queued would show in the next check.
    Pump();
    EXPECT_TRUE(m_dialog.IsWindow());
    EXPECT_EQ(m_dialog.GetText(), "ab\r\ncd");
    m_dialog.ClearText();
    EXPECT_EQ(m_dialog.GetText(), "");
}

TEST_F(TextInputDlgTest, FontFieldCompletesTypedNamesAndEnterChoosesThem)
{
    HWND fonts = m_dialog.FontList().Handle();
    // Whatever face comes first on this system, so the test does not depend on a particular font
    // being installed.
    const std::string face = ItemText(fonts, 0);
    ASSERT_GE(face.size(), 3u);
    const std::string prefix = face.substr(0, 3);
    SetWindowTextA(fonts, "");
    SendMessageA(fonts, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetFocus(m_dialog.FontList().EditField());

    // The first face beginning with the letters, the rest of its name
    // selected. (The system's combo box forgets the list's selection on an
    // edit; Enter below chooses it again.)
    TypeIntoFontField(prefix);
    // Searches from the top by prefix, ignoring case. This is the entry completion is expected to
    // find, which need not be entry 0.
    const LRESULT first =
        SendMessageA(fonts, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(prefix.c_str()));
    ASSERT_NE(first, CB_ERR);
    const std::string completed = WindowTextOf(fonts);
    EXPECT_EQ(completed, ItemText(fonts, static_cast<int>(first)));
    // The typed part stays unselected and the added tail is selected, so the next letter typed
    // would replace it. For "Arial" typed as "Ari" the selection is 3 to 5.
    EXPECT_EQ(FontFieldSelection(), std::make_pair(3, static_cast<int>(completed.size())));

    // Enter with a known name chooses it as a pick from the list would.
    const int before = m_fontChanged;
    SendMessageA(m_dialog.FontList().EditField(), WM_CHAR, VK_RETURN, 1);
    Pump();
    EXPECT_EQ(m_fontChanged, before + 1);
    EXPECT_EQ(m_dialog.GetFontName(), completed);

    // Typing inside the name keeps the caret where it was.
    SendMessageA(fonts, CB_SETEDITSEL, 0, MAKELPARAM(1, 1));
    // The caret stands after the first letter. The new character moves it to 2, and completion
    // must neither send it to the end nor select anything.
    TypeIntoFontField("#");
    EXPECT_EQ(FontFieldSelection(), std::make_pair(2, 2));

    // A name no face begins with: Enter chooses nothing.
    SetWindowTextA(fonts, "");
    TypeIntoFontField("#zq");
    EXPECT_EQ(WindowTextOf(fonts), "#zq");
    SendMessageA(m_dialog.FontList().EditField(), WM_CHAR, VK_RETURN, 1);
    Pump();
    // Still the one choice from before: neither the typing since then nor Enter on an unknown name
    // has raised the callback.
    EXPECT_EQ(m_fontChanged, before + 1);
}

TEST_F(TextInputDlgTest, FontFieldLooksHotUnderTheCursorAndWithTheFocus)
{
    CFontComboBox& fonts = m_dialog.FontList();
    // Focus alone also makes the frame hot, as the end of this test shows, so it is moved away
    // before hovering is tested.
    SetFocus(m_dialog.EditField());
    Pump();
    EXPECT_FALSE(fonts.HasFocus());

    const RECT box = fonts.GetWindowRect();
    // The real cursor is put over the field as well as sending the move message, so the two agree.
    ASSERT_TRUE(SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    SendMessageW(fonts.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(fonts.IsHot());
    EXPECT_EQ(fonts.LastFrame(), CFlatComboBox::FrameState::Hot);
    // No message tells the field that the cursor has left. The wait covers four periods of its
    // hover timer, in which it has to drop the hot state by itself.
    ASSERT_TRUE(SetCursorPos(box.right + 200, box.bottom + 200));
    Pump(4 * CFlatComboBox::kHoverTimerMs);
    EXPECT_FALSE(fonts.IsHot());
    EXPECT_EQ(fonts.LastFrame(), CFlatComboBox::FrameState::Flat);

    // The cursor is still away from the field, so the hot frame here comes from the focus alone.
    SetFocus(fonts.EditField());
    Pump();
    EXPECT_TRUE(fonts.HasFocus());
    EXPECT_EQ(fonts.LastFrame(), CFlatComboBox::FrameState::Hot);
    SetFocus(m_dialog.EditField());
    Pump();
    EXPECT_FALSE(fonts.HasFocus());
    EXPECT_EQ(fonts.LastFrame(), CFlatComboBox::FrameState::Flat);
}

// Window objects: notification reflection to owner-drawn controls,
// superclassing a system class, subclassing and giving back, contained
// windows, and timers bound to an object.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "UiTestResources.h"
#include "UiTestSupport.h"
#include "platform/ui/ContainedWindow.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Reflection.h"
#include "platform/ui/ThreadTimer.h"
#include "platform/ui/WindowImpl.h"
#include "tests/support/MessageCounter.h"
#include "tests/support/TestOutput.h"

namespace tamo::ui {
namespace {

constexpr COLORREF kFaceColour = RGB(200, 30, 40);

// A button that draws itself when its parent reflects WM_DRAWITEM.
class SelfDrawnButton : public WindowBase {
public:
    SelfDrawnButton()
    {
        Messages().OnMessage(OCM_DRAWITEM, [this](Message& m) {
            const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam);
            drawnIds.push_back(draw.CtlID);
            HBRUSH face = ::CreateSolidBrush(kFaceColour);
            ::FillRect(draw.hDC, &draw.rcItem, face);
            ::DeleteObject(face);
            return TRUE;
        });
        Messages().OnMessage(OCM_COMMAND, [this](Message& m) {
            reflectedCodes.push_back(HIWORD(m.wParam));
            return 0;
        });
    }
    std::vector<UINT> drawnIds;
    std::vector<WORD> reflectedCodes;
};

class ReflectingDialog : public Dialog {
public:
    ReflectingDialog() : Dialog(IDD_UI_TEST) { Messages().ReflectNotifications(); }
};

TEST(WindowClass, ReflectedDrawItemReachesTheOwnerDrawnChild)
{
    ReflectingDialog dialog;
    ASSERT_NE(dialog.Create(nullptr), nullptr);
    SelfDrawnButton button;
    ASSERT_TRUE(button.SubclassWindow(dialog.GetDlgItem(IDC_UI_OWNERDRAWN)));
    dialog.SetWindowPos(HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    button.Invalidate();
    dialog.UpdateWindow();
    button.UpdateWindow();

    ASSERT_FALSE(button.drawnIds.empty());
    EXPECT_EQ(button.drawnIds.front(), static_cast<UINT>(IDC_UI_OWNERDRAWN));
    const RECT client = button.GetClientRect();
    EXPECT_EQ(uitest::ClientPixel(button, client.right / 2, client.bottom / 2), kFaceColour);
    tamo::test::SaveWindowPng(dialog, tamo::test::OutputPath(L"reflected-drawitem.png"));

    // A click's WM_COMMAND comes back to the button as OCM_COMMAND.
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(button.reflectedCodes, (std::vector<WORD>{BN_CLICKED}));
    dialog.DestroyWindow();
    EXPECT_EQ(button.Handle(), nullptr);
}

constexpr UINT kAskOverride = WM_APP + 7;

// A combo box class of our own built on the system's.
class CountingCombo : public WindowImpl {
public:
    CountingCombo() : WindowImpl(WindowClass::Superclass(L"TamoTestCombo", L"COMBOBOX"))
    {
        Messages().OnMessage(WM_KEYDOWN, [this](Message& m) {
            ++keyDowns;
            m.handled = false;  // the combo box still moves its selection
            return 0;
        });
        Messages().OnMessage(kAskOverride, [](Message&) { return 77; });
        Messages().OnMessage(OCM_MEASUREITEM, [this](Message& m) {
            ++measured;
            reinterpret_cast<MEASUREITEMSTRUCT*>(m.lParam)->itemHeight = 21;
            return TRUE;
        });
    }
    int keyDowns = 0;
    int measured = 0;
};

TEST(WindowClass, SuperclassedComboKeepsItsBaseBehaviourPlusTheOverride)
{
    Dialog parent(IDD_UI_TEST);
    ASSERT_NE(parent.Create(nullptr), nullptr);
    CountingCombo combo;
    const RECT rect = {8, 80, 160, 200};
    ASSERT_NE(
        combo.Create(parent, rect, nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 1048),
        nullptr);

    wchar_t className[64] = {};
    ::GetClassNameW(combo, className, 64);
    EXPECT_STREQ(className, L"TamoTestCombo");
    for (const wchar_t* text : {L"Arial", L"Courier", L"Tahoma"}) {
        combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    EXPECT_EQ(combo.SendMessage(CB_GETCOUNT), 3);
    combo.SendMessage(CB_SETCURSEL, 0);
    combo.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(combo.keyDowns, 1);
    EXPECT_EQ(combo.SendMessage(CB_GETCURSEL), 1);
    EXPECT_EQ(combo.SendMessage(kAskOverride), 77);
    EXPECT_EQ(Window(parent.GetDlgItem(1048)).Handle(), combo.Handle());
    parent.DestroyWindow();
    EXPECT_EQ(combo.Handle(), nullptr);
}

TEST(WindowClass, OwnerDrawnComboMeasuresItselfWhileItIsCreated)
{
    // The combo box asks its parent for the item height from inside its own
    // creation; the reflection must already find the combo's object.
    ReflectingDialog parent;
    ASSERT_NE(parent.Create(nullptr), nullptr);
    CountingCombo combo;
    const RECT rect = {8, 80, 160, 200};
    ASSERT_NE(
        combo.Create(parent, rect, nullptr,
                     WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                     0, 1048),
        nullptr);
    EXPECT_GE(combo.measured, 1);
    EXPECT_EQ(combo.SendMessage(CB_GETITEMHEIGHT, 0), 21);
    parent.DestroyWindow();
}

// A foreign subclass procedure that simply passes everything on.
WNDPROC g_chained = nullptr;
LRESULT CALLBACK ChainedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(g_chained, hwnd, message, wParam, lParam);
}

using SetTextCounter = tamo::test::MessageCounter<WindowBase, WM_SETTEXT>;

TEST(WindowClass, SubclassingTakesOverAndGivesBackTheProcedure)
{
    Dialog dialog(IDD_UI_TEST);
    ASSERT_NE(dialog.Create(nullptr), nullptr);
    HWND edit = dialog.GetDlgItem(IDC_UI_EDIT);
    const LONG_PTR original = ::GetWindowLongPtrW(edit, GWLP_WNDPROC);

    SetTextCounter counter;
    ASSERT_TRUE(counter.SubclassWindow(edit));
    SetTextCounter second;
    EXPECT_FALSE(second.SubclassWindow(edit));  // already taken
    Window(edit).SetWindowText(L"one");
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(Window(edit).GetWindowText(), L"one");  // the edit's own handling ran

    EXPECT_EQ(counter.UnsubclassWindow(), edit);
    EXPECT_EQ(::GetWindowLongPtrW(edit, GWLP_WNDPROC), original);
    Window(edit).SetWindowText(L"two");
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(WindowBase::FromHandle(edit), nullptr);

    // An object that dies first hands its window back too.
    {
        SetTextCounter shortLived;
        ASSERT_TRUE(shortLived.SubclassWindow(edit));
    }
    EXPECT_EQ(::GetWindowLongPtrW(edit, GWLP_WNDPROC), original);
    Window(edit).SetWindowText(L"three");
    EXPECT_EQ(Window(edit).GetWindowText(), L"three");

    // Someone chains a procedure after ours and our object dies: the edit
    // must still get its own processing, not just DefWindowProc's.
    const LRESULT limit = ::SendMessageW(edit, EM_GETLIMITTEXT, 0, 0);
    ASSERT_NE(limit, 0);
    {
        SetTextCounter buried;
        ASSERT_TRUE(buried.SubclassWindow(edit));
        SetTextCounter onTop;
        onTop.SubclassWindow(edit);  // refused: one object per window
        g_chained = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChainedProc)));
    }
    EXPECT_EQ(::SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), limit);
    dialog.DestroyWindow();
}

// Owns an edit field whose characters reach the owner's map number 1.
class EditOwner : public Dialog {
public:
    EditOwner() : Dialog(IDD_UI_TEST), m_edit(*this, 1)
    {
        AltMessages(1).OnMessage(WM_CHAR, [this](Message& m) {
            chars += static_cast<wchar_t>(m.wParam);
            m.handled = m.wParam == L'x';  // eat 'x', let the edit have the rest
            return 0;
        });
        Messages().OnMessage(WM_INITDIALOG, [this](Message&) {
            m_edit.SubclassWindow(GetDlgItem(IDC_UI_EDIT));
            return TRUE;
        });
    }
    std::wstring chars;

private:
    ContainedWindow m_edit;
};

TEST(WindowClass, ContainedWindowRoutesToTheOwnersAlternateMap)
{
    EditOwner owner;
    ASSERT_NE(owner.Create(nullptr), nullptr);
    HWND edit = owner.GetDlgItem(IDC_UI_EDIT);
    for (wchar_t c : {L'a', L'x', L'b'})
        ::SendMessageW(edit, WM_CHAR, c, 1);
    EXPECT_EQ(owner.chars, L"axb");
    EXPECT_EQ(Window(edit).GetWindowText(), L"ab");
    owner.DestroyWindow();
}

// A heap window that destroys itself from a handler and deletes itself in
// its final message.
class SelfDeletingWindow : public WindowImpl {
public:
    explicit SelfDeletingWindow(std::vector<std::wstring>& events)
        : WindowImpl(WindowClass(L"TamoTestSelfDeleting")), m_events(events)
    {
        Messages().OnMessage(WM_CLOSE, [this](Message&) {
            DestroyWindow();
            m_events.push_back(L"close handled");  // the object must still be alive here
            return 0;
        });
    }
    void OnFinalMessage(HWND) override
    {
        m_events.push_back(L"final");
        delete this;
    }

private:
    std::vector<std::wstring>& m_events;
};

TEST(WindowClass, FinalMessageWaitsForTheHandlerThatDestroyedTheWindow)
{
    std::vector<std::wstring> events;
    auto* window = new SelfDeletingWindow(events);
    const RECT rect = {0, 0, 100, 100};
    HWND hwnd = window->Create(nullptr, rect, L"Self deleting", WS_OVERLAPPEDWINDOW);
    ASSERT_NE(hwnd, nullptr);
    ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(events, (std::vector<std::wstring>{L"close handled", L"final"}));
}

TEST(WindowClass, TimersRunCallbacksBoundToTheirObject)
{
    WindowImpl window({L"TamoTestTimerWindow"});
    const RECT none = {};
    ASSERT_NE(window.Create(HWND_MESSAGE, none, nullptr, 0), nullptr);
    int windowTicks = 0;
    int threadTicks = 0;
    ThreadTimer threadTimer;
    ASSERT_TRUE(window.StartTimer(5, 10, [&] {
        if (++windowTicks == 3)
            window.StopTimer(5);
    }));
    ASSERT_TRUE(threadTimer.Start(10, [&] {
        if (++threadTicks == 3)
            threadTimer.Stop();
    }));
    EXPECT_TRUE(uitest::PumpUntil([&] { return windowTicks == 3 && threadTicks == 3; }));
    EXPECT_FALSE(threadTimer.IsRunning());
    uitest::PumpUntil([] { return false; }, 100);  // stopped timers stay quiet
    EXPECT_EQ(windowTicks, 3);
    EXPECT_EQ(threadTicks, 3);
}

}  // namespace
}  // namespace tamo::ui

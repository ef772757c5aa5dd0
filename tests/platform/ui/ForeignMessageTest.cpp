// Notification and owner-draw messages carry a pointer into the sender's
// memory: window objects take them only when sent on their own thread, and
// OCM_ messages only from their parent's reflection. Messages posted, or sent
// from another thread, with a pointer that leads nowhere are dropped, while
// the real notifications of child controls still arrive.
#include <gtest/gtest.h>
#include <windows.h>
#include <olectl.h>

#include <atomic>
#include <thread>
#include <vector>

#include "UiTestResources.h"
#include "UiTestSupport.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageOrigin.h"
#include "platform/ui/Reflection.h"

namespace tamo::ui {
namespace {

// An address no process has mapped: following it ends the program.
const LPARAM kNowhere = static_cast<LPARAM>(0x10);
constexpr UINT kFromControl = 77;
constexpr UINT kNotifyOnThisThread = WM_APP + 20;

class DrawnButton : public WindowBase {
public:
    DrawnButton()
    {
        Messages().OnMessageRange(OCM__BASE, OCM__BASE + WM_USER - 1, [this](Message& m) {
            if (m.lParam == kNowhere) {
                foreign.push_back(m.id);
                return LRESULT{0};
            }
            if (m.id == OCM_DRAWITEM)
                drawn.push_back(reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam)->CtlID);
            else
                others.push_back(m.id);
            return LRESULT{TRUE};
        });
    }
    std::vector<UINT> drawn;
    std::vector<UINT> others;
    // Messages that reached the handler with the foreign pointer.
    std::vector<UINT> foreign;
};

// Counts the notifications it takes and can notify itself on its own thread.
class NotifiedDialog : public Dialog {
public:
    NotifiedDialog() : Dialog(IDD_UI_TEST)
    {
        Messages().OnMessage(WM_NOTIFY, [this](Message& m) {
            if (m.lParam == kNowhere)
                ++foreign;
            m.handled = false;
            return LRESULT{0};
        });
        Messages().OnNotifyCode(kFromControl, [this](NMHDR& header) {
            notified.push_back(header.idFrom);
            return LRESULT{5};
        });
        Messages().OnMessage(WM_DRAWITEM, [this](Message& m) {
            if (m.lParam == kNowhere)
                ++foreign;
            m.handled = false;  // on to the reflection
            return LRESULT{0};
        });
        Messages().OnMessage(kNotifyOnThisThread, [this](Message&) {
            // What a child control does while its parent answers a message.
            NMHDR header{GetDlgItem(IDC_UI_EDIT), IDC_UI_EDIT, kFromControl};
            return ::SendMessageW(m_hwnd, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
        });
        Messages().ReflectNotifications();
    }
    std::vector<UINT_PTR> notified;
    int foreign = 0;
};

// Sends from a thread of its own and pumps this thread until the send is answered.
LRESULT SendFromOtherThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::atomic<bool> done{false};
    LRESULT result = -1;
    std::thread sender([&] {
        result = ::SendMessageW(window, message, wParam, lParam);
        done = true;
    });
    uitest::PumpUntil([&] { return done.load(); }, 10000);
    sender.join();
    return result;
}

struct ForeignMessageTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_NE(dialog.Create(nullptr), nullptr);
        ASSERT_TRUE(button.SubclassWindow(dialog.GetDlgItem(IDC_UI_OWNERDRAWN)));
        dialog.SetWindowPos(HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        dialog.UpdateWindow();
        uitest::PumpPending();
        button.drawn.clear();
    }
    void TearDown() override { dialog.DestroyWindow(); }

    NotifiedDialog dialog;
    DrawnButton button;
};

TEST_F(ForeignMessageTest, ReflectedMessagesPostedOrSentFromOutsideAreDropped)
{
    const UINT reflected[] = {OCM_DRAWITEM,   OCM_NOTIFY,  OCM_MEASUREITEM, OCM_COMPAREITEM,
                              OCM_DELETEITEM, OCM_COMMAND, OCM_HSCROLL};
    for (UINT message : reflected) {
        SCOPED_TRACE(message);
        ASSERT_TRUE(::PostMessageW(button.Handle(), message, IDC_UI_OWNERDRAWN, kNowhere));
        uitest::PumpPending();
        EXPECT_EQ(SendFromOtherThread(button.Handle(), message, IDC_UI_OWNERDRAWN, kNowhere), 0);
    }
    EXPECT_EQ(button.foreign, std::vector<UINT>{});
    EXPECT_TRUE(button.others.empty());

    // The parent's own reflection still reaches the button.
    button.Invalidate();
    button.UpdateWindow();
    ASSERT_FALSE(button.drawn.empty());
    EXPECT_EQ(button.drawn.front(), static_cast<UINT>(IDC_UI_OWNERDRAWN));
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(button.others, std::vector<UINT>{OCM_COMMAND});
}

TEST_F(ForeignMessageTest, NotificationsFromAnotherThreadAreDroppedOwnOnesArrive)
{
    // A posted pointer is never followed (Wine lets WM_NOTIFY be posted),
    // whichever loop takes it from the queue.
    for (UINT message : {WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM})
        ::PostMessageW(dialog, message, IDC_UI_OWNERDRAWN, kNowhere);
    uitest::PumpPending();
    for (UINT message : {WM_NOTIFY, WM_DRAWITEM})
        ::PostMessageW(dialog, message, IDC_UI_OWNERDRAWN, kNowhere);
    MSG taken{};
    while (::PeekMessageW(&taken, nullptr, 0, 0, PM_REMOVE))
        ::IsDialogMessageW(dialog, &taken) || (::DispatchMessageW(&taken), true);
    // Another thread's pointer is never followed, not even by the reflection.
    EXPECT_EQ(SendFromOtherThread(dialog, WM_NOTIFY, IDC_UI_EDIT, kNowhere), 0);
    EXPECT_EQ(SendFromOtherThread(dialog, WM_DRAWITEM, IDC_UI_OWNERDRAWN, kNowhere), 0);
    EXPECT_EQ(dialog.foreign, 0);
    EXPECT_TRUE(dialog.notified.empty());
    EXPECT_EQ(button.foreign, std::vector<UINT>{});

    // A control of this thread notifying its parent.
    NMHDR header{dialog.GetDlgItem(IDC_UI_EDIT), IDC_UI_EDIT, kFromControl};
    EXPECT_EQ(dialog.SendMessage(WM_NOTIFY, IDC_UI_EDIT, reinterpret_cast<LPARAM>(&header)), 5);
    // ... and doing so while the parent answers a message another thread sent.
    EXPECT_EQ(SendFromOtherThread(dialog, kNotifyOnThisThread, 0, 0), 5);
    EXPECT_EQ(dialog.notified, (std::vector<UINT_PTR>{IDC_UI_EDIT, IDC_UI_EDIT}));
}

// What the window procedures rely on: the system reports a send from another
// thread, and reports nothing for a send on the same thread or a posted message.
TEST(MessageOrigin, InSendMessageExTellsSendsFromOtherThreads)
{
    struct Probe : WindowBase {
        Probe()
        {
            Messages().OnMessage(WM_APP, [this](Message&) {
                seen.push_back(MessageOrigin::SentFromOtherThread());
                return LRESULT{0};
            });
        }
        std::vector<bool> seen;
    };
    NotifiedDialog owner;
    ASSERT_NE(owner.Create(nullptr), nullptr);
    Probe probe;
    ASSERT_TRUE(probe.SubclassWindow(owner.GetDlgItem(IDC_UI_LABEL)));
    probe.SendMessage(WM_APP);
    ::PostMessageW(probe.Handle(), WM_APP, 0, 0);
    uitest::PumpUntil([&] { return probe.seen.size() == 2; });
    SendFromOtherThread(probe.Handle(), WM_APP, 0, 0);
    EXPECT_EQ(probe.seen, (std::vector<bool>{false, false, true}));
    owner.DestroyWindow();
}

}  // namespace
}  // namespace tamo::ui

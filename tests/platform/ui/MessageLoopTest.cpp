// The message loop: filters before dispatch, idle handlers once per empty
// queue, accelerators of disabled commands, and the loops by thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <thread>
#include <vector>

#include "UiTestResources.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/CommandStateUpdater.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/WindowImpl.h"

namespace tamo::ui {
namespace {

// Runs the message loop on real thread queues and checks what reaches filters, idle handlers,
// windows and command handlers. Small adapters turn lambdas into filters and idle handlers; the
// loop takes their addresses, so they live in the test body while it runs. The tests post their
// messages and then a quit before calling Run, which works through them and returns the quit code.
// The accelerator tests add a window that is its own filter, and the last test checks how loops
// are registered by thread.
class FunctionFilter : public MessageFilter {
public:
    explicit FunctionFilter(std::function<bool(MSG&)> filter) : m_filter(std::move(filter)) {}
    bool PreTranslateMessage(MSG& message) override { return m_filter(message); }

private:
    std::function<bool(MSG&)> m_filter;
};

class FunctionIdle : public IdleHandler {
public:
    explicit FunctionIdle(std::function<void()> idle) : m_idle(std::move(idle)) {}
    void OnIdle() override { m_idle(); }

private:
    std::function<void()> m_idle;
};

// A message-only window that counts WM_APP.
class Counter : public WindowImpl {
public:
    Counter() : WindowImpl({L"TamoTestCounter"})
    {
        // The count rises only on dispatch, so it shows which messages got past the filters.
        Messages().OnMessage(WM_APP, [this](Message&) {
            ++count;
            return 0;
        });
        const RECT none = {};
        Create(HWND_MESSAGE, none, nullptr, 0);
    }
    int count = 0;
};

TEST(MessageLoop, FilterSeesAKeyBeforeTheDialog)
{
    Dialog dialog(IDD_UI_TEST);
    ASSERT_NE(dialog.Create(nullptr), nullptr);
    HWND edit = dialog.GetDlgItem(IDC_UI_EDIT);

    std::vector<wchar_t> seen;
    // The loop hands a filter messages for other windows too, so this one lets through everything
    // but characters for the edit control. It records each character before deciding, so a
    // swallowed one is still in the list.
    FunctionFilter swallowB([&](MSG& message) {
        if (message.hwnd != edit || message.message != WM_CHAR)
            return false;
        seen.push_back(static_cast<wchar_t>(message.wParam));
        return message.wParam == L'b';
    });
    // Filters added later come first; one that handles the message hides it
    // from the earlier ones.
    int earlierSaw = 0;
    FunctionFilter earlier([&](MSG& message) {
        if (message.hwnd == edit && message.message == WM_CHAR)
            ++earlierSaw;
        return false;
    });
    MessageLoop loop;
    loop.AddMessageFilter(&earlier);
    loop.AddMessageFilter(&swallowB);

    // WM_CHAR is posted directly, so the test does not depend on key translation. The quit message
    // is retrieved only once the posted messages are gone, so all three characters are handled
    // before Run returns.
    for (wchar_t c : {L'a', L'b', L'c'})
        ::PostMessageW(edit, WM_CHAR, c, 1);
    ::PostQuitMessage(7);
    EXPECT_EQ(loop.Run(), 7);

    EXPECT_EQ(seen, (std::vector<wchar_t>{L'a', L'b', L'c'}));
    // This filter was added first and so runs second: it sees a and c, while b was already
    // swallowed.
    EXPECT_EQ(earlierSaw, 2);
    EXPECT_EQ(Window(edit).GetWindowText(), L"ac");
    dialog.DestroyWindow();
}

TEST(MessageLoop, IdleHandlersRunOncePerEmptyQueue)
{
    Counter counter;
    ASSERT_TRUE(counter.IsWindow());
    MessageLoop loop;
    std::vector<int> countAtIdle;
    // The first idle call posts a fourth message and the second ends the loop. Recording the count
    // at each call shows how much had been dispatched by then.
    FunctionIdle idle([&] {
        countAtIdle.push_back(counter.count);
        if (countAtIdle.size() == 1) {
            counter.PostMessage(WM_APP);  // one more burst of one message
        } else {
            ::PostQuitMessage(0);
        }
    });
    loop.AddIdleHandler(&idle);
    for (int i = 0; i < 3; ++i)
        counter.PostMessage(WM_APP);
    // The loop starts idle-pending, but the queue is not empty yet.
    EXPECT_EQ(loop.Run(), 0);
    // Once after the first three, once after the fourth; never twice in a row.
    EXPECT_EQ(countAtIdle, (std::vector<int>{3, 4}));
}

TEST(MessageLoop, RemovingAFilterFromInsideAFilterIsSafe)
{
    Counter counter;
    MessageLoop loop;
    int firstCalls = 0;
    // The lambda needs the address of the filter that is built from it, so it captures this
    // pointer by reference and the pointer is set right after construction.
    FunctionFilter* selfRef = nullptr;
    FunctionFilter removesItself([&](MSG&) {
        ++firstCalls;
        loop.RemoveMessageFilter(selfRef);
        return false;
    });
    selfRef = &removesItself;
    loop.AddMessageFilter(&removesItself);
    counter.PostMessage(WM_APP);
    counter.PostMessage(WM_APP);
    ::PostQuitMessage(0);
    loop.Run();
    // The filter sees the first message and removes itself, so the second passes without it. It
    // returned false, so both messages still reach the window.
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(counter.count, 2);
}

// A window whose accelerators run through the loop's filter and whose map
// starts with the command-state updater.
class AcceleratedWindow : public WindowImpl, public MessageFilter {
public:
    static constexpr UINT kEnabledCommand = 101;
    static constexpr UINT kDisabledCommand = 102;

    AcceleratedWindow() : WindowImpl({L"TamoTestAccelerated"})
    {
        ACCEL keys[] = {{FVIRTKEY, VK_F7, kEnabledCommand}, {FVIRTKEY, VK_F8, kDisabledCommand}};
        m_accelerators = ::CreateAcceleratorTableW(keys, 2);
        updater.Govern(kEnabledCommand, kUpdateMenu);
        updater.Govern(kDisabledCommand, kUpdateMenu);
        updater.Enable(kDisabledCommand, false);
        updater.SetAcceleratorBlocking(AcceleratorBlocking::DisabledCommands);
        // Chained ahead of the command handler so that the updater sees WM_COMMAND first and can
        // stop a disabled accelerator before it is recorded.
        Messages().Chain([this](Message& m) { return updater.ProcessWindowMessage(m); });
        Messages().OnCommandRange(kEnabledCommand, kDisabledCommand,
                                  [this](WORD, WORD id, HWND) { commands.push_back(id); });
        const RECT rect = {10, 10, 200, 100};
        Create(nullptr, rect, L"Accelerators", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    }
    ~AcceleratedWindow() override { ::DestroyAcceleratorTable(m_accelerators); }

    bool PreTranslateMessage(MSG& message) override
    {
        // On a match this sends WM_COMMAND, with 1 in the high word of wParam, before it returns.
        // Returning true then keeps the key message itself from being dispatched.
        return ::TranslateAcceleratorW(Handle(), m_accelerators, &message) != 0;
    }

    CommandStateUpdater updater;
    std::vector<WORD> commands;

private:
    HACCEL m_accelerators = nullptr;
};

// Queues both keys ahead of the quit message, so both are handled when this returns. Each call
// posts its own quit, which lets a test run the same loop again.
void PressAndRun(AcceleratedWindow& window, MessageLoop& loop)
{
    window.PostMessage(WM_KEYDOWN, VK_F7, 1);
    window.PostMessage(WM_KEYDOWN, VK_F8, 1);
    ::PostQuitMessage(0);
    loop.Run();
}

TEST(MessageLoop, AcceleratorOfADisabledCommandIsSwallowed)
{
    AcceleratedWindow window;
    ASSERT_TRUE(window.IsWindow());
    MessageLoop loop;
    loop.AddMessageFilter(&window);

    PressAndRun(window, loop);
    EXPECT_EQ(window.commands, (std::vector<WORD>{AcceleratedWindow::kEnabledCommand}));

    // The same command from a menu (code 0) is not an accelerator: it passes.
    window.commands.clear();
    window.SendMessage(WM_COMMAND, MAKEWPARAM(AcceleratedWindow::kDisabledCommand, 0), 0);
    EXPECT_EQ(window.commands, (std::vector<WORD>{AcceleratedWindow::kDisabledCommand}));

    // Enabled again, or with blocking off, the accelerator reaches the handler.
    window.commands.clear();
    window.updater.Enable(AcceleratedWindow::kDisabledCommand, true);
    PressAndRun(window, loop);
    EXPECT_EQ(window.commands.size(), 2u);

    window.commands.clear();
    window.updater.Enable(AcceleratedWindow::kDisabledCommand, false);
    window.updater.SetAcceleratorBlocking(AcceleratorBlocking::Off);
    PressAndRun(window, loop);
    EXPECT_EQ(window.commands.size(), 2u);
    window.DestroyWindow();
}

TEST(MessageLoop, ModuleKeepsOneLoopPerThread)
{
    MessageLoop mine;
    ASSERT_TRUE(Module().AddMessageLoop(&mine));
    EXPECT_FALSE(Module().AddMessageLoop(&mine));  // one per thread
    MessageLoop theirs;
    // Starts as the wrong loop, so the check below fails if the thread never stores its own.
    MessageLoop* seenThere = &mine;
    std::thread other([&] {
        Module().AddMessageLoop(&theirs);
        seenThere = Module().GetMessageLoop();
        // Removal acts on the calling thread's entry, so the thread has to do it itself before it
        // ends.
        Module().RemoveMessageLoop();
    });
    other.join();
    EXPECT_EQ(seenThere, &theirs);
    EXPECT_EQ(Module().GetMessageLoop(), &mine);
    // Unregisters the loop before it goes out of scope, so the module keeps no pointer to a dead
    // local.
    EXPECT_TRUE(Module().RemoveMessageLoop());
    EXPECT_EQ(Module().GetMessageLoop(), nullptr);
}

}  // namespace
}  // namespace tamo::ui

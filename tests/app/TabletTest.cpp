// The pen tablet over the test driver that scripts/wine-env installs as the
// test prefix's system "wintab32.dll" (tests/fixtures/tablet): packets reach
// the handler and GetTabletPoint with their pressure scaled, the driver is
// taken from the system folder only, and nothing missing or failing ends
// the program.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/startup/GlobalObjects.h"
#include "uikit/tablet/CWintabTablet.h"
#include "uikit/tablet/TabletInput.h"
#include "tests/fixtures/tablet/FakeTabletDriver.h"

namespace wt = tamo::wintab;
namespace fs = std::filesystem;

namespace {

// One call of the packet handler, its two packed words kept as they came.
struct Delivered {
    uint32_t position;
    uint32_t state;
    bool operator==(const Delivered&) const = default;
};

void PumpMessages()
{
    MSG msg;
    // Bounded: the driver posts one message per packet.
    for (int i = 0; i < 10000 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// x goes in the low word and y in the high word, each cut to 16 bits: -5 becomes 0xFFFB and 70000
// becomes 4464.
constexpr uint32_t Position(int x, int y)
{
    return (static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) & 0xFFFF) << 16;
}

// The pressure is not masked, so it must fit the low word; State(128, 0x1) is 0x10080.
constexpr uint32_t State(int pressure, uint32_t buttons)
{
    return static_cast<uint32_t>(pressure) | (buttons & 0xFFFF) << 16;
}

using faketablet::PenCursor;
using TestDriver = faketablet::Driver;

class TabletTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test's body from running against some other driver.
        ASSERT_TRUE(m_driver.Installed())
            << "the system folder's wintab32.dll is not the test driver (scripts/wine-env installs it)";
        m_driver.Configure({PenCursor(0, 0)});
    }

    std::vector<Delivered> m_delivered;
    // The handler holds `this`, so the tablet must not outlive the fixture; the tests pass tablets
    // local to their bodies.
    void Collect(CWintabTablet& tablet)
    {
        tablet.SetPacketHandler([this](uint32_t position, uint32_t state) {
            m_delivered.push_back({position, state});
        });
    }

    TestDriver m_driver;
};

TEST_F(TabletTest, PacketMessagesReachTheHandlerWithScaledPressure)
{
    CWintabTablet tablet(CWintabTablet::SystemLibraryFolder());
    ASSERT_TRUE(tablet.HasContext());
    Collect(tablet);
    m_driver.Script({
        {0, 0x0, 10, 20, 0},      // hovering: still passed on
        {0, 0x1, 300, 400, 512},  // tip down
        {0, 0x3, 1023, 767, 1023},
        {0, 0x1, -5, 70000, 300},  // left of the screen, past 16 bits: cut
    });
    PumpMessages();
    // Pressures are rounded to the nearest step of 0 to 255: 512*255/1023 is 127.6 and gives 128,
    // 300*255/1023 is 74.8 and gives 75. Cutting the fraction off would give 127 and 74.
    const std::vector<Delivered> expected = {
        {Position(10, 20), State(0, 0x0)},
        {Position(300, 400), State(128, 0x1)},
        {Position(1023, 767), State(255, 0x3)},
        {Position(0xFFFB, 70000 & 0xFFFF), State(75, 0x1)},
    };
    EXPECT_EQ(m_delivered, expected);

    // A packet message naming another context is not ours to read, even
    // with the serial of a packet waiting in our queue.
    m_delivered.clear();
    m_driver.Script({{0, 0x1, 1, 1, 100}});
    MSG driverMessage = {};
    // Taking the message out by hand leaves its packet queued and yields the serial in wParam.
    // Left in place, the genuine message would be pumped too and deliver the packet.
    ASSERT_TRUE(::PeekMessageW(&driverMessage, tablet.Window(), wt::WT_PACKET, wt::WT_PACKET, PM_REMOVE));
    ::PostMessageW(tablet.Window(), wt::WT_PACKET, driverMessage.wParam, 0x1234);
    PumpMessages();
    EXPECT_TRUE(m_delivered.empty());

    // An empty handler removes it.
    tablet.SetPacketHandler({});
    m_driver.Script({{0, 0x1, 1, 1, 100}});
    PumpMessages();
    EXPECT_TRUE(m_delivered.empty());
}

TEST_F(TabletTest, NextPacketSkipsPacketsWithoutAButtonAcrossRefills)
{
    CWintabTablet tablet(CWintabTablet::SystemLibraryFolder());
    Collect(tablet);
    // A whole buffer of hovering packets, then the tip touches once.
    std::vector<wt::PenPacket> packets(CWintabTablet::kPacketBufferSize, wt::PenPacket{0, 0x0, 5, 5, 0});
    packets.push_back({0, 0x1, 7, 9, 1023});
    packets.push_back({0, 0x0, 8, 9, 0});
    m_driver.Script(packets);

    // Starting at -1 shows up any value that NextPacket leaves unwritten.
    int32_t x = -1, y = -1, pressure = -1;
    ASSERT_TRUE(tablet.NextPacket(x, y, pressure));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(pressure, 255);
    // The last packet hovers, so this call takes it from the queue and still reports nothing; that
    // is why the driver has served every scripted packet.
    EXPECT_FALSE(tablet.NextPacket(x, y, pressure));
    EXPECT_EQ(m_driver.Observed().packetsServed, static_cast<int>(packets.size()));

    // Their messages arrive afterwards; the packets already left the queue.
    PumpMessages();
    EXPECT_TRUE(m_delivered.empty());
}

TEST_F(TabletTest, EachCursorScalesWithItsOwnRanges)
{
    faketablet::Cursor eraser = PenCursor(0, 511);
    faketablet::Cursor sideButton = PenCursor(1, 200);
    sideButton.buttonMap[1] = 2;  // physical button 1 presses logical button 2
    m_driver.Configure({PenCursor(0, 100), eraser, sideButton, PenCursor(0xFF, 900)});
    CWintabTablet tablet(CWintabTablet::SystemLibraryFolder());

    struct Case {
        const char* what;
        UINT cursor;
        DWORD buttons;
        int32_t expected;  // for pressure 767
    };
    // The range begins at the press mark while the cursor's pressure button is held, and at 0
    // otherwise. The third cursor's button is mapped to logical button 2, so bit 0x4 counts as
    // held and 0x2 does not.
    const Case cases[] = {
        {"pen tip", 0, 0x1, 184},                            // (767-100)*255/923
        {"eraser: its ranges are read first", 1, 0x1, 128},  // (767-511)*255/512
        {"back to the tip", 0, 0x1, 184},
        {"mapped pressure button not held", 2, 0x2, 191},  // 767*255/1023
        {"mapped pressure button held", 2, 0x4, 176},      // (767-200)*255/823
        {"cursor without a pressure button", 3, 0x1, 191},
        {"cursor the driver does not know", 6, 0x1, 191},
    };
    // One tablet runs through the cases in order, so moving from tip to eraser and back shows that
    // ranges follow the cursor. With the tip's ranges kept, the eraser would give 184 instead of
    // 128.
    for (const Case& c : cases) {
        m_driver.Script({{c.cursor, c.buttons, 1, 2, 767}});
        int32_t x = 0, y = 0, pressure = -1;
        // NextPacket passes over packets without a button, so each case holds one.
        ASSERT_TRUE(tablet.NextPacket(x, y, pressure)) << c.what;
        EXPECT_EQ(pressure, c.expected) << c.what;
    }
}

TEST_F(TabletTest, PressureStaysInScaleWhateverTheDriverReports)
{
    struct Case {
        const char* what;
        wt::AXIS axis;
        UINT pressMark;
        UINT pressure;
        int32_t expected;
    };
    // The first two cases leave a range of zero to divide by, and count as full pressure. The
    // third would scale to 997 without a limit, and the last lies 290 below its press mark, where
    // an unsigned difference would wrap to a huge value.
    const Case cases[] = {
        {"axis without extent", {0, 0, 0, 0}, 0, 0, 255},
        {"press mark at the axis maximum", {0, 1023, 0, 0}, 1023, 1023, 255},
        {"pressure above the axis", {0, 1023, 0, 0}, 0, 4000, 255},
        {"pressure below the press mark", {0, 1023, 0, 0}, 300, 10, 0},
    };
    for (const Case& c : cases) {
        // The driver is configured before the tablet is built, and each case gets a tablet of its
        // own.
        m_driver.Configure({PenCursor(0, c.pressMark)}, c.axis);
        CWintabTablet tablet(CWintabTablet::SystemLibraryFolder());
        Collect(tablet);
        m_delivered.clear();
        m_driver.Script({{0, 0x1, 0, 0, c.pressure}});
        PumpMessages();
        // Stops the test before the index below could reach into an empty vector.
        ASSERT_EQ(m_delivered.size(), 1u) << c.what;
        EXPECT_EQ(m_delivered[0].state, State(c.expected, 0x1)) << c.what;
    }
}

TEST_F(TabletTest, OpensASystemContextInScreenPixels)
{
    CWintabTablet tablet(CWintabTablet::SystemLibraryFolder());
    const faketablet::Observed observed = m_driver.Observed();
    EXPECT_EQ(observed.window, tablet.Window());
    EXPECT_FALSE(::IsWindowVisible(tablet.Window()));
    EXPECT_EQ(::GetParent(tablet.Window()), nullptr);
    EXPECT_TRUE(observed.enabled);
    EXPECT_EQ(observed.queueSize, CWintabTablet::kPacketBufferSize);

    const wt::LOGCONTEXTA& context = observed.opened;
    // rfind with position 0 matches at the very start only, so this tests the prefix and leaves
    // the rest of the name open.
    EXPECT_EQ(std::string(context.lcName).rfind("SysPress Digitizing ", 0), 0u) << context.lcName;
    EXPECT_EQ(context.lcOptions, wt::CXO_SYSTEM | wt::CXO_MESSAGES);
    EXPECT_EQ(context.lcPktData, 0x5E0u);
    EXPECT_EQ(context.lcMoveMask, 0x5E0u);
    EXPECT_EQ(context.lcPktMode, 0u);
    // Equal masks have the release of a button reported as well as its press.
    EXPECT_EQ(context.lcBtnUpMask, context.lcBtnDnMask);
    EXPECT_EQ(context.lcOutOrgX, 0);
    EXPECT_EQ(context.lcOutOrgY, 0);
    EXPECT_EQ(context.lcOutExtX, ::GetSystemMetrics(SM_CXSCREEN));
    // The height is negative because a tablet's y grows upwards and the screen's downwards.
    EXPECT_EQ(context.lcOutExtY, -::GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(TabletTest, ContextRefusedLeavesTheLibraryAndStaysQuiet)
{
    // The last argument makes the driver refuse to open a context, while its library still loads.
    m_driver.Configure({PenCursor(0, 0)}, {0, 1023, 0, 0}, true);
    CWintabTablet tablet(CWintabTablet::SystemLibraryFolder());
    EXPECT_TRUE(tablet.HasLibrary());
    EXPECT_FALSE(tablet.HasContext());
    int32_t x = 0, y = 0, pressure = 0;
    EXPECT_FALSE(tablet.NextPacket(x, y, pressure));
}

// A folder of our own holding what the test puts there.
class ScratchFolder {
public:
    ScratchFolder()
    {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // The process id keeps test programs running at the same time out of each other's folders.
        m_path = fs::path(temp) / (L"tamo-tablet-" + std::to_wstring(::GetCurrentProcessId()));
        fs::create_directories(m_path);
    }
    ~ScratchFolder()
    {
        // With an error code remove_all reports failure instead of throwing, which would end the
        // program from a destructor.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(TabletWithoutDriver, NothingIsShownAndNothingFails)
{
    ScratchFolder folder;
    // A library of the driver's name in the current folder, where a bare
    // name would find it.
    const fs::path planted = fs::path(TAMO_FIXTURES_DIR) / "tablet";
    ASSERT_TRUE(fs::exists(planted / "wintab32.dll"));
    wchar_t previous[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ::SetCurrentDirectoryW(planted.wstring().c_str());

    {
        CWintabTablet tablet(folder.Path().wstring());
        EXPECT_FALSE(tablet.HasLibrary());
        // Asked by full path, so a wintab32.dll loaded from elsewhere would not be mistaken for
        // the planted one.
        EXPECT_EQ(::GetModuleHandleW((planted / "wintab32.dll").wstring().c_str()), nullptr);
        EXPECT_FALSE(::IsWindowVisible(tablet.Window()));
        int32_t x = 0, y = 0, pressure = 0;
        EXPECT_FALSE(tablet.NextPacket(x, y, pressure));
        // Without a driver even full pressure scales to 0.
        EXPECT_EQ(tablet.ScalePressure({0, 0x1, 0, 0, 1023}), 0);
    }

    // A library of that name without the driver's entry points is let go.
    const fs::path incomplete = folder.Path() / "wintab32.dll";
    fs::copy_file(fs::path(TAMO_FIXTURES_DIR) / "Penstroke.dll", incomplete);
    {
        CWintabTablet tablet(folder.Path().wstring());
        EXPECT_FALSE(tablet.HasLibrary());
        // Checked while the tablet still lives, so it is the constructor that must have freed the
        // library, not the destructor.
        EXPECT_EQ(::GetModuleHandleW(incomplete.wstring().c_str()), nullptr);
    }
    ::SetCurrentDirectoryW(previous);
}

// Refuses every window this thread makes while it exists.
class WindowCreationRefused {
public:
    WindowCreationRefused()
    {
        // A hook bound to this thread needs no module handle and leaves the windows of other
        // threads alone.
        m_hook = ::SetWindowsHookExW(WH_CBT, &Refuse, nullptr, ::GetCurrentThreadId());
    }
    ~WindowCreationRefused() { ::UnhookWindowsHookEx(m_hook); }
    bool Active() const { return m_hook != nullptr; }

private:
    static LRESULT CALLBACK Refuse(int code, WPARAM wParam, LPARAM lParam)
    {
        // A nonzero answer to HCBT_CREATEWND makes the window's creation fail and return null.
        if (code == HCBT_CREATEWND)
            return 1;
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK m_hook = nullptr;
};

// The program's own tablet through the canvases' two calls. The only test
// of this program that builds it: its first construction must fail here.
TEST_F(TabletTest, ProgramTabletSurvivesAFailedStartAndServesTheCanvases)
{
    {
        WindowCreationRefused refused;
        ASSERT_TRUE(refused.Active());
        // The exception leaves Instance() here, but the canvases' two calls below must keep it to
        // themselves.
        EXPECT_THROW(CWintabTablet::Instance(), std::exception);
        int32_t x = 0, y = 0, pressure = 0;
        EXPECT_FALSE(GetTabletPoint(x, y, pressure));
        SetTabletPacketHandler([](uint32_t, uint32_t) {});
        const GlobalObjectStep steps[] = {{"pen tablet", [] { CWintabTablet::Instance(); }}};
        // The single step throws; the result is 1 and the exception goes no further.
        EXPECT_EQ(ConstructGlobalObjects(steps, 1), 1);
    }

    // Built on the next use, from the system folder's driver.
    CWintabTablet& tablet = CWintabTablet::Instance();
    EXPECT_EQ(&tablet, &CWintabTablet::Instance());
    ASSERT_TRUE(tablet.HasContext());
    EXPECT_EQ(m_driver.Observed().window, tablet.Window());

    std::vector<Delivered> delivered;
    // Replaces the handler set during the failed start, which must not have stuck to anything.
    SetTabletPacketHandler([&delivered](uint32_t position, uint32_t state) {
        delivered.push_back({position, state});
    });
    m_driver.Script({{0, 0x0, 1, 1, 0}, {0, 0x1, 640, 480, 1023}});
    int32_t x = 0, y = 0, pressure = 0;
    ASSERT_TRUE(GetTabletPoint(x, y, pressure));
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 480);
    EXPECT_EQ(pressure, 255);
    EXPECT_FALSE(GetTabletPoint(x, y, pressure));

    m_driver.Script({{0, 0x1, 2, 3, 0}});
    // The messages of the two earlier packets are still waiting and are pumped here too.
    // GetTabletPoint has already taken those packets, so only the new one reaches the handler.
    PumpMessages();
    EXPECT_EQ(delivered, (std::vector<Delivered>{{Position(2, 3), State(0, 0x1)}}));
    // The program's tablet outlives this test, and its handler refers to the local vector.
    SetTabletPacketHandler({});
}

}  // namespace

// Key presses and releases to RFB key events, with layouts of our own: a US
// layout and a German one (AltGr+E gives the euro sign, ^ is a dead key).

#include "remote/display/KeyTranslator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "FakeInputRenderer.h"
#include "remote/display/KeyMap.h"

namespace morvu::test {
namespace {

constexpr unsigned kVkE = 'E';
constexpr unsigned kVkC = 'C';
constexpr unsigned kVkA = 'A';
constexpr unsigned kVkDelete = 0x2E;
constexpr unsigned kVkCircumflex = 0xDC;  // the ^ key of a German keyboard
constexpr unsigned kVkReturn = 0x0D;

// A layout driven by the test: it keeps the key state as the keys go down
// and up, and translates letters, AltGr+E and the dead circumflex.
class TestLayout : public KeyboardLayout {
public:
    void Down(unsigned vk) { m_state[vk] = kKeyDown; }
    void Up(unsigned vk) { m_state[vk] = 0; }

    void ReadState(std::uint8_t state[kKeyCount]) override { std::memcpy(state, m_state, kKeyCount); }

    Characters Translate(unsigned vk, unsigned, const std::uint8_t state[kKeyCount]) override
    {
        const bool ctrl = state[kControl] & kKeyDown;
        const bool alt = state[kMenu] & kKeyDown;
        const bool shift = state[kShift] & kKeyDown;
        Characters out;
        if (vk == kVkCircumflex) {
            if (ctrl)
                return out;
            if (m_pendingDead)
                return One('^');  // a second press gives the accent itself
            m_pendingDead = true;
            out.count = -1;
            out.chars[0] = '^';
            return out;
        }
        if (vk == KeyboardLayout::kSpace) {
            if (std::exchange(m_pendingDead, false))
                return One('^');
            return One(' ');
        }
        if (vk >= 'A' && vk <= 'Z') {
            if (ctrl && alt)
                return vk == kVkE ? One(128) : Characters{};
            if (ctrl)
                return One(static_cast<std::uint8_t>(vk - 'A' + 1));  // a control code
            if (std::exchange(m_pendingDead, false) && vk == kVkE)
                return One(shift ? 0xCA : 0xEA);  // Ê ê
            return One(static_cast<std::uint8_t>(shift ? vk : vk + 32));
        }
        if (vk == kVkReturn)
            return One('\r');
        return out;
    }

private:
    static Characters One(std::uint8_t c)
    {
        Characters out;
        out.count = 1;
        out.chars[0] = c;
        return out;
    }

    std::uint8_t m_state[kKeyCount] = {};
    bool m_pendingDead = false;
};

class KeyTranslatorTest : public ::testing::Test {
protected:
    KeyTranslatorTest() : keys(layout) { keys.SetRenderer(&renderer); }

    void Press(unsigned vk, bool extended = false)
    {
        layout.Down(vk);
        keys.KeyDown(vk, 0, extended);
    }
    void Release(unsigned vk, bool extended = false)
    {
        layout.Up(vk);
        keys.KeyUp(vk, extended);
    }
    std::string Sent() { return Describe(renderer.TakeKeys()); }

    TestLayout layout;
    FakeInputRenderer renderer;
    KeyTranslator keys;
};

TEST(KeyMap, DuplicateKeyCodesKeepTheFirstEntryAndLookUpTheOtherExtendedFlag)
{
    const KeyMap& map = KeyMap::Instance();
    const struct {
        unsigned vk;
        bool extended;
        std::uint32_t symbol;
    } cases[] = {
        {0x09, false, 0xFF09},                         // Tab, not KP_Tab
        {0x70, false, 0xFFBE},                         // F1, not KP_F1
        {0x0C, false, 0xFF0B},                         // Clear, not KP_Begin
        {0x10, false, 0xFFE1},                         // Shift_L
        {0x11, false, 0xFFE3}, {0x11, true, 0xFFE4},   // Control_L, Control_R
        {0x12, false, 0xFFE9}, {0x12, true, 0xFFEA},   // Alt_L, Alt_R
        {0x2E, true, 0xFFFF},  {0x2E, false, 0xFF9F},  // Delete, KP_Delete
        {0x0D, true, 0xFF8D},  {0x0D, false, 0xFF0D},  // KP_Enter, Return
        {0x87, false, 0xFFD5},                         // F24
        {0x70, true, 0xFFBE},                          // no extended F1: the plain one
        {0x6F, false, 0xFFAF},                         // KP_Divide is extended only
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.Find(KeyMap::KeyCode(c.vk, c.extended)), c.symbol)
            << std::hex << c.vk << " " << c.extended;
    EXPECT_FALSE(map.Find(KeyMap::KeyCode('A', false)));
}

TEST_F(KeyTranslatorTest, DeleteAndKeypadDeleteSendTheirOwnSymbolsUpAndDown)
{
    Press(kVkDelete, true);
    Release(kVkDelete, true);
    Press(kVkDelete, false);
    Release(kVkDelete, false);
    EXPECT_EQ(Sent(), "FFFFv FFFF^ FF9Fv FF9F^");
}

TEST_F(KeyTranslatorTest, CtrlCSendsTheLetterUnderTheHeldControl)
{
    Press(KeyboardLayout::kControl);
    Press(kVkC);
    Release(kVkC);
    Release(KeyboardLayout::kControl);
    EXPECT_EQ(Sent(), "FFE3v 0063v 0063^ FFE3^");
}

TEST_F(KeyTranslatorTest, AltGrCharacterIsSentWithoutTheControlAndAltWindowsAddsToIt)
{
    // Windows reports AltGr as left Ctrl plus right Alt.
    Press(KeyboardLayout::kControl);
    Press(KeyboardLayout::kMenu, true);
    EXPECT_EQ(Sent(), "FFE3v FFEAv");
    Press(kVkE);
    EXPECT_EQ(Sent(), "FFE3^ FFEA^ 20ACv FFEAv FFE3v");
    Release(kVkE);
    EXPECT_EQ(Sent(), "20AC^");
}

TEST_F(KeyTranslatorTest, DeadKeySendsNothingAndTheNextKeyItsComposedCharacter)
{
    Press(kVkCircumflex);
    Release(kVkCircumflex);
    EXPECT_EQ(Sent(), "");
    Press(kVkE);
    Release(kVkE);
    EXPECT_EQ(Sent(), "00EAv 00EA^");
}

TEST_F(KeyTranslatorTest, ControlWithADeadKeySendsTheAccentThroughTheSpaceKey)
{
    Press(KeyboardLayout::kControl);
    // With Ctrl the layout gives no character; without it a dead key, so
    // the space key's translation supplies the accent.
    Press(kVkCircumflex);
    Release(kVkCircumflex);
    EXPECT_EQ(Sent(), "FFE3v 005Ev 005E^");
}

TEST_F(KeyTranslatorTest, ADeadKeyAfterAnotherDeadKeyGivesTheAccent)
{
    Press(kVkCircumflex);
    Press(kVkCircumflex);
    EXPECT_EQ(Sent(), "005Ev");
}

TEST_F(KeyTranslatorTest, AKeyThatChangesItsSymbolWhileHeldReleasesTheOldOneFirst)
{
    Press(kVkA);
    Press(KeyboardLayout::kShift);
    keys.KeyDown(kVkA, 0, false);  // auto-repeat, now shifted
    Release(kVkA);
    EXPECT_EQ(Sent(), "0061v FFE1v 0061^ 0041v 0041^");
}

TEST_F(KeyTranslatorTest, ReleasesOfKeysNeverPressedSendNothingAndLosingFocusReleasesHeldKeys)
{
    Release(kVkE);
    EXPECT_EQ(Sent(), "");
    Press(KeyboardLayout::kShift);
    Press(kVkA);
    renderer.TakeKeys();
    keys.ReleaseAll();
    const std::string released = Sent();
    EXPECT_NE(released.find("FFE1^"), std::string::npos) << released;
    EXPECT_NE(released.find("0041^"), std::string::npos) << released;
    EXPECT_FALSE(keys.IsHeld(kVkA));
}

TEST_F(KeyTranslatorTest, WithoutARendererNothingIsSentAndNothingBreaks)
{
    keys.SetRenderer(nullptr);
    Press(kVkE);
    Release(kVkE);
    EXPECT_EQ(Sent(), "");
}

}  // namespace
}  // namespace morvu::test

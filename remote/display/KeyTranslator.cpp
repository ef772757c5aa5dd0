/*
 * Takes key presses through the key map first and the keyboard layout second, and sends the
 * resulting symbols to the renderer. Press records in m_held what went down for a key code, and
 * KeyUp and ReleaseAll send up what is recorded there instead of translating again. That record
 * also tells PressCharacters which Ctrl and Alt keys to lift around an AltGr character.
 */
#include "remote/display/KeyTranslator.h"

#include "remote/display/KeyMap.h"
#include "remote/rfb/CAvRenderer.h"

namespace morvu {
namespace {

constexpr std::uint32_t kEuroSign = 8364;  // character 128 of the Windows code page
// These equal what KeyMap::KeyCode gives for the four keys, so they can be looked up in m_held.
constexpr unsigned kLeftControlCode = KeyboardLayout::kControl;
constexpr unsigned kRightControlCode = KeyMap::kExtendedFlag + KeyboardLayout::kControl;
constexpr unsigned kLeftAltCode = KeyboardLayout::kMenu;
constexpr unsigned kRightAltCode = KeyMap::kExtendedFlag + KeyboardLayout::kMenu;

bool IsDown(const std::uint8_t* state, unsigned virtualKey)
{
    return (state[virtualKey] & KeyboardLayout::kKeyDown) != 0;
}

}  // namespace

void KeyTranslator::KeyDown(unsigned virtualKey, unsigned scanCode, bool extended)
{
    const unsigned keyCode = KeyMap::KeyCode(virtualKey, extended);
    std::uint8_t state[KeyboardLayout::kKeyCount] = {};
    m_layout->ReadState(state);
    const KeyboardLayout::Characters first = m_layout->Translate(virtualKey, scanCode, state);

    // The key map wins over the layout: keypad 0 goes out as KP_0 even where the layout gives a
    // character for it.
    if (const auto keySymbol = KeyMap::Instance().Find(keyCode)) {
        Press(keyCode, *keySymbol);
        return;
    }
    if (first.count > 0 && IsPrintable(first.chars[0])) {
        // Ctrl and Alt together are AltGr: the character already holds them.
        const bool altGr = IsDown(state, KeyboardLayout::kControl) && IsDown(state, KeyboardLayout::kMenu);
        PressCharacters(keyCode, first, altGr);
        return;
    }
    if (first.count < 0)
        return;  // a dead key: its accent comes with the next key

    // Ctrl or Alt turned the key into a control code (Ctrl+C gives 3): send
    // the key's own character and let the held Ctrl or Alt do the rest.
    for (unsigned modifier :
         {KeyboardLayout::kControl, KeyboardLayout::kLeftControl, KeyboardLayout::kRightControl,
          KeyboardLayout::kMenu, KeyboardLayout::kLeftMenu, KeyboardLayout::kRightMenu})
        state[modifier] = 0;
    // Without Ctrl and Alt the key may prove to be a dead key; translating a space after it yields
    // the accent as a character of its own.
    KeyboardLayout::Characters plain = m_layout->Translate(virtualKey, scanCode, state);
    if (plain.count < 0) {
        plain = m_layout->Translate(KeyboardLayout::kSpace, 0, state);
        if (plain.count < 0)
            return;
    }
    PressCharacters(keyCode, plain, false);
}

// With lift, held Ctrl and Alt go up, the character goes down, and they come back in reverse
// order. m_held keeps them throughout, so their real release still finds its symbol.
void KeyTranslator::PressCharacters(unsigned keyCode, const KeyboardLayout::Characters& characters, bool lift)
{
    const unsigned modifiers[] = {kLeftControlCode, kRightControlCode, kLeftAltCode, kRightAltCode};
    if (lift) {
        for (unsigned code : modifiers) {
            const auto held = m_held.find(code);
            if (held != m_held.end())
                Send(held->second, false);
        }
    }
    for (int i = 0; i < characters.count && i < 2; ++i) {
        const std::uint8_t c = characters.chars[i];
        if (IsPrintable(c))
            Press(keyCode, c == 128 ? kEuroSign : c);
    }
    if (lift) {
        for (int i = 3; i >= 0; --i) {
            const auto held = m_held.find(modifiers[i]);
            if (held != m_held.end())
                Send(held->second, true);
        }
    }
}

// Shift+A sends 65 down; if Shift is let go first, the release must still send 65 up, not 97. A
// key that is not recorded sends nothing.
void KeyTranslator::KeyUp(unsigned virtualKey, bool extended)
{
    const auto held = m_held.find(KeyMap::KeyCode(virtualKey, extended));
    if (held == m_held.end())
        return;
    const std::uint32_t keySymbol = held->second;
    m_held.erase(held);
    Send(keySymbol, false);
}

void KeyTranslator::ReleaseAll()
{
    // The record is emptied before anything is sent; clear() makes sure of that, as a moved-from
    // map's content is unspecified.
    const auto held = std::move(m_held);
    m_held.clear();
    for (const auto& [keyCode, keySymbol] : held)
        Send(keySymbol, false);
}

void KeyTranslator::Press(unsigned keyCode, std::uint32_t keySymbol)
{
    // Auto-repeat sends the same symbol down again with no release between. If the symbol has
    // changed (97, then 65 once Shift is down), the old one goes up first, since the record holds
    // one symbol per key and would lose it.
    const auto held = m_held.find(keyCode);
    if (held != m_held.end() && held->second != keySymbol)
        Send(held->second, false);
    Send(keySymbol, true);
    m_held[keyCode] = keySymbol;
}

void KeyTranslator::Send(std::uint32_t keySymbol, bool down)
{
    if (m_renderer)
        m_renderer->SendKeyEvent(keySymbol, down);
}

}  // namespace morvu

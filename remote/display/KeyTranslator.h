#pragma once
// Turns Windows key presses and releases into RFB key events: keys of the
// key map by their symbol, every other key by the characters the keyboard
// layout gives for it (AltGr characters without the Ctrl and Alt that
// Windows reports with them). Remembers the symbol sent for each key held
// down, so that its release sends that symbol up again.
//
// Runs on the display's user-interface thread; the caller keeps the
// renderer alive while it calls in.

#include <cstdint>
#include <map>

#include "remote/display/KeyboardLayout.h"

namespace morvu {

class CAvRenderer;

class KeyTranslator {
public:
    explicit KeyTranslator(KeyboardLayout& layout) : m_layout(&layout) {}

    void SetRenderer(CAvRenderer* renderer) { m_renderer = renderer; }
    void SetLayout(KeyboardLayout& layout) { m_layout = &layout; }

    void KeyDown(unsigned virtualKey, unsigned scanCode, bool extended);
    void KeyUp(unsigned virtualKey, bool extended);
    // Sends every held key up: the window lost the keyboard, and the server
    // must not keep a key down that the user has let go elsewhere.
    void ReleaseAll();
    // Drops the held keys without sending anything (the session is gone).
    void Forget() { m_held.clear(); }

    bool IsHeld(unsigned keyCode) const { return m_held.count(keyCode) != 0; }

private:
    static bool IsPrintable(std::uint8_t c) { return (c >= 32 && c <= 126) || c == 128 || c >= 160; }

    void PressCharacters(unsigned keyCode, const KeyboardLayout::Characters& characters, bool lift);
    void Press(unsigned keyCode, std::uint32_t keySymbol);
    void Send(std::uint32_t keySymbol, bool down);

    KeyboardLayout* m_layout;
    CAvRenderer* m_renderer = nullptr;
    std::map<unsigned, std::uint32_t> m_held;  // key code -> symbol sent down
};

}  // namespace morvu

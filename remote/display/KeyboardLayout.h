#pragma once
// The keyboard as the key translator sees it: the state of every key and
// the characters a key gives in a state, with ToAscii's answers. The window
// uses the thread's real layout; tests give layouts of their own.

#include <cstdint>

namespace morvu {

class KeyboardLayout {
public:
    static constexpr int kKeyCount = 256;
    static constexpr std::uint8_t kKeyDown = 0x80;
    // Virtual keys the translator looks at.
    static constexpr unsigned kShift = 0x10;
    static constexpr unsigned kControl = 0x11;
    static constexpr unsigned kMenu = 0x12;  // Alt
    static constexpr unsigned kSpace = 0x20;
    static constexpr unsigned kLeftControl = 0xA2;
    static constexpr unsigned kRightControl = 0xA3;
    static constexpr unsigned kLeftMenu = 0xA4;
    static constexpr unsigned kRightMenu = 0xA5;

    struct Characters {
        // As ToAscii: -1 a dead key (chars[0] is its accent), 0 no
        // character, 1 or 2 characters in the ANSI code page.
        int count = 0;
        std::uint8_t chars[2] = {0, 0};
    };

    virtual ~KeyboardLayout() = default;

    virtual void ReadState(std::uint8_t state[kKeyCount]) = 0;
    virtual Characters Translate(unsigned virtualKey, unsigned scanCode,
                                 const std::uint8_t state[kKeyCount]) = 0;
};

}  // namespace morvu

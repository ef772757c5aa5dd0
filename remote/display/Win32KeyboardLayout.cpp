/*
 * Asks Windows for the calling thread's key state and for the characters a key gives in that
 * state.
 */
#include "remote/display/Win32KeyboardLayout.h"

#include <windows.h>

#include <cstring>

namespace morvu {

void Win32KeyboardLayout::ReadState(std::uint8_t state[kKeyCount])
{
    // If the state cannot be read, no key counts as down.
    if (!::GetKeyboardState(state))
        std::memset(state, 0, kKeyCount);
}

KeyboardLayout::Characters Win32KeyboardLayout::Translate(unsigned virtualKey, unsigned scanCode,
                                                          const std::uint8_t state[kKeyCount])
{
    // ToAscii writes its one or two characters as bytes.
    WORD buffer[2] = {0, 0};
    Characters out;
    // A dead key's negative count passes through unchanged.
    out.count = ::ToAscii(virtualKey, scanCode, state, buffer, 0);
    if (out.count > 2)
        out.count = 2;
    std::memcpy(out.chars, buffer, sizeof out.chars);
    return out;
}

}  // namespace morvu

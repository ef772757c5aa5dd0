#pragma once
// The keyboard of the calling thread: its key state and its layout's ToAscii.

#include "remote/display/KeyboardLayout.h"

namespace morvu {

class Win32KeyboardLayout : public KeyboardLayout {
public:
    void ReadState(std::uint8_t state[kKeyCount]) override;
    Characters Translate(unsigned virtualKey, unsigned scanCode,
                         const std::uint8_t state[kKeyCount]) override;
};

}  // namespace morvu

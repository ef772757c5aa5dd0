#pragma once
// What the client asks of the server; copied by value into the connection
// and into the update reader.

#include <array>
#include <cstdint>

namespace morvu {

enum RfbEncoding : std::int32_t {
    kRfbEncodingZrle = 16,
    kRfbEncodingCursor = -239,
    kRfbEncodingDesktopSize = -223,
};

constexpr int kRfbEncodingSlots = 256;  // encodings 0-255 can be switched on and off

struct CRfbConnParams {
    bool eightBitColour = false;  // 8-bit true colour instead of 16-bit
    std::int32_t preferredEncoding = kRfbEncodingZrle;
    bool cursorShapeUpdates = false;
    std::array<bool, kRfbEncodingSlots> encodingEnabled = MakeDefaultEncodings();

    static constexpr std::array<bool, kRfbEncodingSlots> MakeDefaultEncodings()
    {
        std::array<bool, kRfbEncodingSlots> enabled{};
        enabled[kRfbEncodingZrle] = true;
        return enabled;
    }
};

}  // namespace morvu

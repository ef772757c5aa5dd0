#pragma once
// The response of VNC authentication: the server's 16-byte challenge
// encrypted with DES under a key made from the password.

#include <cstdint>
#include <string_view>

namespace morvu {

constexpr int kVncChallengeBytes = 16;

// Encrypts the challenge in place. The key is the first 8 bytes of the
// password, zero-padded; as VNC requires, the bits of each key byte are
// taken least significant first.
void VncAuthResponse(std::string_view password, std::uint8_t challenge[kVncChallengeBytes]);

}  // namespace morvu

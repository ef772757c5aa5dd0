/*
 * Makes a DES key from the password and encrypts the challenge in place, as two independent 8-byte
 * blocks.
 */
#include "remote/rfb/VncAuth.h"

#include "remote/rfb/DesCipher.h"

namespace morvu {
namespace {

// Bit 0 of b becomes bit 7 of the result: 0x61 (01100001) gives 0x86 (10000110).
std::uint8_t ReverseBits(std::uint8_t b)
{
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<std::uint8_t>((r << 1) | ((b >> i) & 1u));
    return r;
}

}  // namespace

void VncAuthResponse(std::string_view password, std::uint8_t challenge[kVncChallengeBytes])
{
    std::uint8_t key[DesCipher::kKeyBytes] = {};
    for (std::size_t i = 0; i < password.size() && i < DesCipher::kKeyBytes; ++i)
        key[i] = ReverseBits(static_cast<std::uint8_t>(password[i]));
    const DesCipher cipher(key);
    for (int offset = 0; offset < kVncChallengeBytes; offset += DesCipher::kBlockBytes)
        cipher.EncryptBlock(challenge + offset, challenge + offset);
    // The key stays on the stack only as long as needed.
    volatile std::uint8_t* wipe = key;
    // Nothing reads the key again, so without volatile the compiler could drop these stores.
    for (std::size_t i = 0; i < sizeof key; ++i)
        wipe[i] = 0;
}

}  // namespace morvu

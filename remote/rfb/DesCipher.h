#pragma once
// DES (FIPS 46-3), encryption of single 64-bit blocks in electronic-codebook
// mode: all that VNC authentication needs. No crypto library is available
// for the Windows targets, and the cipher is small.

#include <cstdint>

namespace morvu {

class DesCipher {
public:
    static constexpr int kBlockBytes = 8;
    static constexpr int kKeyBytes = 8;

    // The key's bits are taken most significant first, as FIPS 46-3 numbers
    // them; the parity bits (the lowest of each byte) are ignored.
    explicit DesCipher(const std::uint8_t key[kKeyBytes]);

    void EncryptBlock(const std::uint8_t in[kBlockBytes], std::uint8_t out[kBlockBytes]) const;

private:
    std::uint64_t m_subkeys[16];  // 48-bit round keys in the low bits
};

}  // namespace morvu

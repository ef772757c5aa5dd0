// Known answers for DES and for the VNC challenge response. The VNC answers
// come from other implementations: vncpasswd's stored form of a password is
// the same cipher under a fixed key, and the challenge responses were
// computed with a separate DES-ECB over the bit-reversed password.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/rfb/DesCipher.h"
#include "remote/rfb/VncAuth.h"

namespace morvu {
namespace {

std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct DesCase {
    const char* key;
    const char* plain;
    const char* cipher;
};

TEST(DesCipher, MatchesPublishedKnownAnswers)
{
    const DesCase cases[] = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},  // the classic worked example
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},  // variable plaintext, first row
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},  // variable key, first row
        {"10316e028c8f3b4a", "0000000000000000", "82dcbafbdeab6602"},
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},  // "Now is t"
    };
    for (const DesCase& c : cases) {
        const std::vector<std::uint8_t> key = FromHex(c.key);
        const std::vector<std::uint8_t> plain = FromHex(c.plain);
        std::uint8_t out[8];
        DesCipher(key.data()).EncryptBlock(plain.data(), out);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8), FromHex(c.cipher)) << "key " << c.key;
    }
}

struct VncCase {
    std::string password;
    const char* challenge;
    const char* response;
};

TEST(VncAuthResponse, MatchesIndependentImplementations)
{
    // vncpasswd's fixed key, as the password, turns the challenge (a
    // password padded to 8 bytes) into vncpasswd's stored form.
    const std::string kVncpasswdKey("\x17\x52\x6b\x06\x23\x4e\x58\x07", 8);
    const VncCase cases[] = {
        {kVncpasswdKey,
         "74616d6f74657374"
         "7077000000000000",
         "dc1f73af9bdd3e44"
         "45d011ed9ab348f4"},
        {"tamotest", "000102030405060708090a0b0c0d0e0f", "2221fc91ce4bfc136e679f80a3e35c33"},
        // Shorter than 8 bytes: zero-padded.
        {"ab", "000102030405060708090a0b0c0d0e0f", "fe01155de95da3e28adf6cc730f06f08"},
        // Longer than 8 bytes: only the first 8 count.
        {"longerpassword", "ffffffffffffffff0000000000000000", "ee754758bdbee95f76595af57574d051"},
    };
    for (const VncCase& c : cases) {
        std::vector<std::uint8_t> challenge = FromHex(c.challenge);
        ASSERT_EQ(challenge.size(), static_cast<std::size_t>(kVncChallengeBytes));
        VncAuthResponse(c.password, challenge.data());
        EXPECT_EQ(challenge, FromHex(c.response)) << "password of " << c.password.size() << " bytes";
    }
}

}  // namespace
}  // namespace morvu

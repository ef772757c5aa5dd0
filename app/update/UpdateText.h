#pragma once
// The update text and the version arithmetic of the update check. No
// Windows: the server's text is outside input, read here natively and fuzzed.
//
// The text, as served: the newest version, then the installer's address, then
// the installer's SHA-256 as 64 hex digits, then the release signature as 128
// hex digits; tokens are separated by runs of line feeds and carriage
// returns, and anything after the fourth is ignored. A reader that knows
// only the first two tokens reads the same text.
//
// The signature is ECDSA on P-256 with SHA-256, r then s (32 bytes each, big
// endian), over SignedUpdateStatement(version, hash): it binds the offered
// version to the installer's bytes, so neither an installer nor an older
// signed release can be passed off under another version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tamo::update {

// At most this much of the text is read; the rest is never looked at.
constexpr std::size_t kMaxUpdateTextBytes = 4096;
constexpr std::size_t kSha256HexDigits = 64;
constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kSignatureHexDigits = 2 * kSignatureBytes;

struct UpdateOffer {
    std::string version;
    std::string installerAddress;
    std::string sha256Hex;     // lower case; empty when the text gives none
    std::string signatureHex;  // lower case; empty when the text gives none
};

// False when the version or the address token is missing or empty. A third
// token that is not 64 hex digits counts as no hash, a fourth that is not
// 128 hex digits as no signature. Only the first kMaxUpdateTextBytes bytes
// count.
bool ParseUpdateText(const char* text, std::size_t sizeBytes, UpdateOffer& offer);

// The update text's address on the update server `server` (scheme, host and
// port, as the setting holds it).
std::string UpdateTextAddress(std::string server);

// Versions of one to four decimal parts joined by dots; missing parts are 0.
// 1 when `a` is newer, -1 when older, 0 when equal; -21 when `a` is not well
// formed, -22 when `b` is not.
int CompareVersions(const std::string& a, const std::string& b);

// The program's own version as the update check writes it: all four parts
// when the low half is set, else major.minor when the high half is, else
// empty.
std::string FormatFileVersion(std::uint32_t versionMs, std::uint32_t versionLs);

// The bytes the release signature covers.
std::string SignedUpdateStatement(const std::string& version, const std::string& sha256Hex);

// The bytes of an even number of hex digits; empty for anything else.
std::vector<std::uint8_t> HexBytes(const std::string& hex);

// Whole percent of a download, 0..100, without overflow for any size.
int ProgressPercent(std::uint64_t doneBytes, std::uint64_t totalBytes);

}  // namespace tamo::update

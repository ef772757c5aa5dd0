/*
 * Turns the server's update text into an offer, compares and formats version numbers, and supplies
 * the byte-level helpers that the signature check and the download display need. Parsing walks one
 * position through the text token by token, with hex tokens normalised or dropped on the way.
 * Versions are compared as numeric parts. The functions share no state and report bad input
 * through their return values.
 */
#include "app/update/UpdateText.h"

#include <algorithm>

namespace tamo::update {

namespace {

constexpr int kMaxVersionParts = 4;
// More digits than a 32-bit part can hold make the version malformed, not a
// wrapped number.
constexpr std::size_t kMaxPartDigits = 9;
// Both codes lie outside -1..1 so a malformed version can be told from an ordering. They are
// negative, so a caller testing just for < 0 would take malformed for older.
constexpr int kFirstMalformed = -21;
constexpr int kSecondMalformed = -22;

bool IsDelimiter(char c)
{
    return c == '\n' || c == '\r';
}

// The next token at or after `pos`; empty at the end.
std::string NextToken(const char* text, std::size_t size, std::size_t& pos)
{
    // Skipping the whole run means CR LF pairs and blank lines yield no empty tokens. `pos` is
    // left on the delimiter after the token, and the next call skips it.
    while (pos < size && IsDelimiter(text[pos]))
        ++pos;
    const std::size_t start = pos;
    while (pos < size && !IsDelimiter(text[pos]))
        ++pos;
    return std::string(text + start, pos - start);
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `token` in lower case when it is `digits` hex digits, else empty.
std::string LowerHex(std::string token, std::size_t digits)
{
    if (token.size() != digits || !std::all_of(token.begin(), token.end(), IsHexDigit))
        return {};
    // The hash enters the signed statement as text, where letter case changes the digest, so one
    // spelling is fixed here.
    std::transform(token.begin(), token.end(), token.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
    return token;
}

// "1.2" gives {1, 2, 0, 0}; "", "1.", "1..2" and "1.2.3.4.5" are refused. After a refusal `parts`
// may be partly filled and must not be used.
bool ParseVersion(const std::string& text, std::uint32_t (&parts)[kMaxVersionParts])
{
    std::fill(std::begin(parts), std::end(parts), 0u);
    if (text.empty())
        return false;
    int count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::size_t end = dot == std::string::npos ? text.size() : dot;
        // In order: a fifth part, an empty part, too many digits. Nine digits reach at most
        // 999,999,999, which fits 32 bits, so the sum below cannot wrap.
        if (count == kMaxVersionParts || end == start || end - start > kMaxPartDigits)
            return false;
        std::uint32_t value = 0;
        for (std::size_t i = start; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
        }
        parts[count++] = value;
        if (dot == std::string::npos)
            return true;
        // After a trailing dot this equals the text's size; the next pass then finds an empty part
        // and refuses it.
        start = dot + 1;
    }
}

}  // namespace

bool ParseUpdateText(const char* text, std::size_t sizeBytes, UpdateOffer& offer)
{
    // Clears whatever an earlier parse left, so a text without a hash or signature cannot inherit
    // the old one.
    offer = UpdateOffer();
    const std::size_t size = text ? std::min(sizeBytes, kMaxUpdateTextBytes) : 0;
    // The text ends at its first zero byte, as a C string would.
    const std::size_t length = size ? static_cast<std::size_t>(std::find(text, text + size, '\0') - text) : 0;
    std::size_t pos = 0;
    offer.version = NextToken(text, length, pos);
    offer.installerAddress = NextToken(text, length, pos);
    // A malformed hash token is still consumed, so the signature is taken from the fourth token
    // whatever the third holds.
    offer.sha256Hex = LowerHex(NextToken(text, length, pos), kSha256HexDigits);
    offer.signatureHex = LowerHex(NextToken(text, length, pos), kSignatureHexDigits);
    return !offer.version.empty() && !offer.installerAddress.empty();
}

std::string UpdateTextAddress(std::string server)
{
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    return server + "/downloads/update.txt";
}

int CompareVersions(const std::string& a, const std::string& b)
{
    std::uint32_t first[kMaxVersionParts];
    std::uint32_t second[kMaxVersionParts];
    if (!ParseVersion(a, first))
        return kFirstMalformed;
    if (!ParseVersion(b, second))
        return kSecondMalformed;
    // The first differing part decides, as a number: "1.10" against "1.9" gives 1 because 10 > 9,
    // where comparing text would say the opposite.
    for (int i = 0; i < kMaxVersionParts; ++i) {
        if (first[i] != second[i])
            return first[i] > second[i] ? 1 : -1;
    }
    return 0;
}

std::string FormatFileVersion(std::uint32_t versionMs, std::uint32_t versionLs)
{
    const auto high = [](std::uint32_t v) { return std::to_string(v >> 16); };
    const auto low = [](std::uint32_t v) { return std::to_string(v & 0xFFFF); };
    if (versionLs != 0)
        return high(versionMs) + "." + low(versionMs) + "." + high(versionLs) + "." + low(versionLs);
    if (versionMs != 0)
        return high(versionMs) + "." + low(versionMs);
    return {};
}

std::string SignedUpdateStatement(const std::string& version, const std::string& sha256Hex)
{
    // IsSignedUpdate hashes exactly these bytes, so changing the prefix, the order or a line feed
    // makes every signature made over the old form fail.
    return "TamoPresenter update\n" + version + "\n" + sha256Hex + "\n";
}

std::vector<std::uint8_t> HexBytes(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        return {};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

int ProgressPercent(std::uint64_t doneBytes, std::uint64_t totalBytes)
{
    // Covers a zero total and also guarantees doneBytes < totalBytes below, which `add` requires
    // of its argument.
    if (totalBytes == 0 || doneBytes >= totalBytes)
        return 100;
    // doneBytes x 100 / totalBytes by shift and add, keeping the remainder
    // below totalBytes, so no step can overflow whatever the sizes.
    constexpr unsigned kPercent = 100;
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
    const auto add = [&](std::uint64_t value) {  // value < totalBytes
        // Comparing with totalBytes - value avoids forming remainder + value, which could wrap for
        // totals near 2^64.
        if (remainder >= totalBytes - value) {
            remainder -= totalBytes - value;
            ++quotient;
        } else {
            remainder += value;
        }
    };
    // 100 is 1100100 in binary, hence seven bits from bit 6 down. Each pass doubles quotient and
    // remainder, then adds doneBytes where the bit is set. For 1 of 3 bytes the quotient runs 0,
    // 1, 2, 4, 8, 16, 33.
    for (int bit = 6; bit >= 0; --bit) {
        quotient *= 2;
        add(remainder);
        if (kPercent & (1u << bit))
            add(doneBytes);
    }
    return static_cast<int>(quotient);
}

}  // namespace tamo::update

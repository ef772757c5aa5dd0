#include "app/update/UpdateText.h"

#include <algorithm>

namespace tamo::update {

namespace {

constexpr int kMaxVersionParts = 4;
// More digits than a 32-bit part can hold make the version malformed, not a
// wrapped number.
constexpr std::size_t kMaxPartDigits = 9;
constexpr int kFirstMalformed = -21;
constexpr int kSecondMalformed = -22;

bool IsDelimiter(char c)
{
    return c == '\n' || c == '\r';
}

// The next token at or after `pos`; empty at the end.
std::string NextToken(const char* text, std::size_t size, std::size_t& pos)
{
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
        start = dot + 1;
    }
}

}  // namespace

bool ParseUpdateText(const char* text, std::size_t sizeBytes, UpdateOffer& offer)
{
    offer = UpdateOffer();
    const std::size_t size = text ? std::min(sizeBytes, kMaxUpdateTextBytes) : 0;
    // The text ends at its first zero byte, as a C string would.
    const std::size_t length = size ? static_cast<std::size_t>(std::find(text, text + size, '\0') - text) : 0;
    std::size_t pos = 0;
    offer.version = NextToken(text, length, pos);
    offer.installerAddress = NextToken(text, length, pos);
    std::string hash = NextToken(text, length, pos);
    if (hash.size() == kSha256HexDigits && std::all_of(hash.begin(), hash.end(), IsHexDigit)) {
        std::transform(hash.begin(), hash.end(), hash.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
        offer.sha256Hex = hash;
    }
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

bool IsHttpsAddress(const std::string& address)
{
    static constexpr char kScheme[] = "https://";
    constexpr std::size_t kSchemeChars = sizeof kScheme - 1;
    if (address.size() <= kSchemeChars)
        return false;
    for (std::size_t i = 0; i < kSchemeChars; ++i) {
        char c = address[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i])
            return false;
    }
    return true;
}

int ProgressPercent(std::uint64_t doneBytes, std::uint64_t totalBytes)
{
    if (totalBytes == 0 || doneBytes >= totalBytes)
        return 100;
    // doneBytes x 100 / totalBytes by shift and add, keeping the remainder
    // below totalBytes, so no step can overflow whatever the sizes.
    constexpr unsigned kPercent = 100;
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
    const auto add = [&](std::uint64_t value) {  // value < totalBytes
        if (remainder >= totalBytes - value) {
            remainder -= totalBytes - value;
            ++quotient;
        } else {
            remainder += value;
        }
    };
    for (int bit = 6; bit >= 0; --bit) {
        quotient *= 2;
        add(remainder);
        if (kPercent & (1u << bit))
            add(doneBytes);
    }
    return static_cast<int>(quotient);
}

}  // namespace tamo::update

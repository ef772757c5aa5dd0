/*
 * Converts GUIDs between their text form, the Guid fields and the 16-byte stored form. Text shows
 * the first three fields with the highest byte first, while the stored form has their lowest byte
 * first, so the two orders must not be mixed.
 */
#include "platform/wmf/asf/AsfGuid.h"

#include <cstdio>

namespace tamo::wmf::asf {
namespace {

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

}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text)
{
    // Braces are optional but must come as a pair: 36 characters plus 2.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    uint8_t bytes[16];  // in text order
    size_t pos = 0;
    for (uint8_t& byte : bytes) {
        if (text[pos] == '-')
            ++pos;
        const int high = HexValue(text[pos]);
        const int low = HexValue(text[pos + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        byte = static_cast<uint8_t>(high << 4 | low);
        pos += 2;
    }
    Guid guid;
    // The text "00112233-4455-..." gives data1 = 0x00112233 and data2 = 0x4455, whatever the byte
    // order of the machine.
    guid.data1 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    guid.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    guid.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = bytes[8 + i];
    return guid;
}

std::string Guid::ToString() const
{
    // Room for 38 characters and the terminator.
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(data1), data2, data3, data4[0], data4[1], data4[2], data4[3],
                  data4[4], data4[5], data4[6], data4[7]);
    return text;
}

// Shifting makes the result independent of the machine: data1 = 0x00112233 is stored as 33 22 11
// 00. data4 is a plain byte sequence and keeps its order.
std::array<uint8_t, 16> Guid::ToBytes() const
{
    std::array<uint8_t, 16> bytes{};
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(data1 >> (8 * i));
    bytes[4] = static_cast<uint8_t>(data2);
    bytes[5] = static_cast<uint8_t>(data2 >> 8);
    bytes[6] = static_cast<uint8_t>(data3);
    bytes[7] = static_cast<uint8_t>(data3 >> 8);
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = data4[i];
    return bytes;
}

}  // namespace tamo::wmf::asf

/*
 * Turns the raw bytes of a port name into a checked string, or throws PortNameError. The size is
 * checked before decoding, then the terminator is removed, and last each remaining character is
 * tested with Allowed.
 */
#include "vprinter/common/PortName.h"

namespace tamo::vprinter {

namespace {

bool Allowed(char16_t c)
{
    // Wine's spooler reads names starting with '|' or '/' as commands and
    // files; '\\' would make a sub key, ',' splits win.ini entries.
    return c >= 0x20 && c != 0x7f && c != u'\\' && c != u',' && c != u'/' && c != u'|' && c != u':' &&
           !(c >= 0xd800 && c <= 0xdfff);
}

}  // namespace

std::u16string ReadPortName(const uint8_t* bytes, size_t byteCount)
{
    if (!bytes || byteCount % 2 != 0)
        throw PortNameError("port name: not UTF-16");
    const size_t chars = byteCount / 2;
    // The extra one is the terminator: at most 64 characters plus the zero, 130 bytes, pass.
    if (chars == 0 || chars > kMaxPortNameChars + 1)
        throw PortNameError("port name: empty or too long");
    std::u16string name;
    name.reserve(chars);
    for (size_t i = 0; i < chars; ++i)
        name.push_back(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    if (name.back() != u'\0')
        throw PortNameError("port name: no terminator");
    name.pop_back();
    if (name.empty())
        throw PortNameError("port name: empty or too long");
    // A zero inside the name fails here too, being below 0x20.
    for (char16_t c : name)
        if (!Allowed(c))
            throw PortNameError("port name: character not allowed");
    return name;
}

}  // namespace tamo::vprinter

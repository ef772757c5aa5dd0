#pragma once
// Windows keys without a character of their own (cursor keys, function
// keys, the keypad, modifiers) and the X11 key symbols the server expects
// for them. A key code is 256 x extended flag + Windows virtual-key code.

#include <cstdint>
#include <map>
#include <optional>

namespace morvu {

class KeyMap {
public:
    static constexpr unsigned kExtendedFlag = 0x100;

    // The program's one map, built on first use.
    static const KeyMap& Instance();

    static unsigned KeyCode(unsigned virtualKey, bool extended)
    {
        return (extended ? kExtendedFlag : 0) + (virtualKey & 0xFF);
    }

    // The symbol for the key code, else for the same virtual key with the
    // other extended flag; none for keys that give characters.
    std::optional<std::uint32_t> Find(unsigned keyCode) const;

private:
    KeyMap();

    std::map<unsigned, std::uint32_t> m_symbols;
};

}  // namespace morvu

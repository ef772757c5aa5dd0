/*
 * Turns a table of X11 key symbols and Windows keys into a map that is searched by key code. The
 * constructor walks the table once, in order, and files each row's symbol under its key code, so
 * the order of the rows decides which symbol a shared code keeps. Find then reads that map, trying
 * the code as given before its twin with the other extended flag. Nothing changes the map after it
 * is built.
 */
#include "remote/display/KeyMap.h"

#include <iterator>

namespace morvu {
namespace {

// Rows are written symbol first, but lookups go the other way, from virtual key and flag to
// symbol.
struct KeyMapEntry {
    std::uint32_t keySymbol;
    std::uint8_t virtualKey;
    bool extended;
};

// The flag separates keys that share a virtual-key code: 0x24 extended is Home and 0x24 standard
// is KP_Home; 0x0D standard is Return and 0x0D extended is KP_Enter.
constexpr bool kExt = true;
constexpr bool kStd = false;

// When two entries give the same key code the first one counts: Tab before
// KP_Tab, F1-F4 before KP_F1-KP_F4, Clear before KP_Begin, Shift_L before
// Shift_R.
constexpr KeyMapEntry kKeyTable[] = {
    {0xFF08, 0x08, kStd},  // BackSpace
    {0xFF09, 0x09, kStd},  // Tab
    {0xFF0B, 0x0C, kStd},  // Clear
    {0xFF0D, 0x0D, kStd},  // Return
    {0xFF13, 0x13, kStd},  // Pause
    {0xFF1B, 0x1B, kStd},  // Escape
    {0xFFFF, 0x2E, kExt},  // Delete
    {0xFF50, 0x24, kExt},  // Home
    {0xFF51, 0x25, kExt},  // Left
    {0xFF52, 0x26, kExt},  // Up
    {0xFF53, 0x27, kExt},  // Right
    {0xFF54, 0x28, kExt},  // Down
    {0xFF55, 0x21, kExt},  // Prior
    {0xFF56, 0x22, kExt},  // Next
    {0xFF57, 0x23, kExt},  // End
    {0xFF60, 0x29, kStd},  // Select
    {0xFF61, 0x2C, kStd},  // Print
    {0xFF62, 0x2B, kStd},  // Execute
    {0xFF63, 0x2D, kExt},  // Insert
    {0xFF6A, 0x2F, kStd},  // Help
    {0xFF6B, 0x03, kExt},  // Break
    {0xFFBE, 0x70, kStd},  // F1
    {0xFFBF, 0x71, kStd}, {0xFFC0, 0x72, kStd}, {0xFFC1, 0x73, kStd}, {0xFFC2, 0x74, kStd},
    {0xFFC3, 0x75, kStd}, {0xFFC4, 0x76, kStd}, {0xFFC5, 0x77, kStd}, {0xFFC6, 0x78, kStd},
    {0xFFC7, 0x79, kStd}, {0xFFC8, 0x7A, kStd}, {0xFFC9, 0x7B, kStd}, {0xFFCA, 0x7C, kStd},
    {0xFFCB, 0x7D, kStd}, {0xFFCC, 0x7E, kStd}, {0xFFCD, 0x7F, kStd}, {0xFFCE, 0x80, kStd},
    {0xFFCF, 0x81, kStd}, {0xFFD0, 0x82, kStd}, {0xFFD1, 0x83, kStd}, {0xFFD2, 0x84, kStd},
    {0xFFD3, 0x85, kStd}, {0xFFD4, 0x86, kStd}, {0xFFD5, 0x87, kStd},  // F24
    {0xFF89, 0x09, kStd},                                              // KP_Tab
    {0xFF8D, 0x0D, kExt},                                              // KP_Enter
    {0xFF91, 0x70, kStd},                                              // KP_F1
    {0xFF92, 0x71, kStd}, {0xFF93, 0x72, kStd}, {0xFF94, 0x73, kStd},  // KP_F4
    {0xFF95, 0x24, kStd},                                              // KP_Home
    {0xFF96, 0x25, kStd},                                              // KP_Left
    {0xFF97, 0x26, kStd},                                              // KP_Up
    {0xFF98, 0x27, kStd},                                              // KP_Right
    {0xFF99, 0x28, kStd},                                              // KP_Down
    {0xFF9C, 0x23, kStd},                                              // KP_End
    {0xFF9A, 0x21, kStd},                                              // KP_Prior
    {0xFF9B, 0x22, kStd},                                              // KP_Next
    {0xFF9D, 0x0C, kStd},                                              // KP_Begin
    {0xFF9E, 0x2D, kStd},                                              // KP_Insert
    {0xFF9F, 0x2E, kStd},                                              // KP_Delete
    {0xFFAA, 0x6A, kStd},                                              // KP_Multiply
    {0xFFAB, 0x6B, kStd},                                              // KP_Add
    {0xFFAC, 0x6C, kStd},                                              // KP_Separator
    {0xFFAD, 0x6D, kStd},                                              // KP_Subtract
    {0xFFAE, 0x6E, kStd},                                              // KP_Decimal
    {0xFFAF, 0x6F, kExt},                                              // KP_Divide
    {0xFFB0, 0x60, kStd},                                              // KP_0
    {0xFFB1, 0x61, kStd}, {0xFFB2, 0x62, kStd}, {0xFFB3, 0x63, kStd}, {0xFFB4, 0x64, kStd},
    {0xFFB5, 0x65, kStd}, {0xFFB6, 0x66, kStd}, {0xFFB7, 0x67, kStd}, {0xFFB8, 0x68, kStd},
    {0xFFB9, 0x69, kStd},  // KP_9
    {0xFFE1, 0x10, kStd},  // Shift_L
    {0xFFE2, 0x10, kStd},  // Shift_R
    {0xFFE3, 0x11, kStd},  // Control_L
    {0xFFE4, 0x11, kExt},  // Control_R
    {0xFFE9, 0x12, kStd},  // Alt_L
    {0xFFEA, 0x12, kExt},  // Alt_R
};

// Counts rows, not map entries: a row whose key code came earlier, such as KP_Tab, adds nothing to
// the map. Change the number together with the table.
static_assert(std::size(kKeyTable) == 84, "one entry per key of the table");

}  // namespace

// A local static is built once even if several threads make the first call together.
const KeyMap& KeyMap::Instance()
{
    static const KeyMap map;
    return map;
}

KeyMap::KeyMap()
{
    // Relies on emplace leaving an existing entry alone: Tab files 0xFF09 under 0x009, and KP_Tab,
    // later with the same code, is dropped. Assigning through operator[] would let the last row
    // win.
    for (const KeyMapEntry& entry : kKeyTable)
        m_symbols.emplace(KeyCode(entry.virtualKey, entry.extended), entry.keySymbol);  // first one stays
}

std::optional<std::uint32_t> KeyMap::Find(unsigned keyCode) const
{
    // The exact code goes first so that Home (0x124) and KP_Home (0x024) keep their own symbols.
    // The XOR flips just the extended flag: 0x110 has no row, so 0x010 is tried and gives Shift_L.
    auto found = m_symbols.find(keyCode);
    if (found == m_symbols.end())
        found = m_symbols.find(keyCode ^ kExtendedFlag);
    if (found == m_symbols.end())
        return std::nullopt;
    return found->second;
}

}  // namespace morvu

#pragma once
// The layout of a dialog template as the dialog scaler needs it: the font
// the template asks for, the dialog's size and styles and, for each item,
// its control id and rectangle in dialog units.
//
// Templates come from the program and from interface-language modules that
// lie beside it, so the reader trusts no count or offset: every field is
// checked against the template's size before it is read. A template that ends
// early gives the items read so far (`complete` false).
//
// Platform-neutral: no windows.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DialogTemplateFont {
    std::uint16_t points = 8;  // magnitude; a stored negative size counts as its magnitude
    std::uint16_t weight = 400;
    bool italic = false;
    std::u16string faceName = u"Tahoma";
};

struct DialogTemplateItem {
    std::uint32_t id = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
};

struct DialogTemplateLayout {
    bool extended = false;  // DLGTEMPLATEEX with DLGITEMTEMPLATEEX items
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    bool hasMenu = false;
    std::int16_t width = 0;
    std::int16_t height = 0;
    DialogTemplateFont font;
    std::vector<DialogTemplateItem> items;
    // False when the bytes end before the header or an item does.
    bool complete = false;
};

// A dialog has at most 65535 items (the count is 16 bits wide); names longer
// than this are not a template's.
inline constexpr std::size_t kMaxTemplateStringChars = 4096;
inline constexpr std::uint32_t kDsSetFont = 0x40;

DialogTemplateLayout ReadDialogTemplate(const std::uint8_t* bytes, std::size_t sizeBytes);

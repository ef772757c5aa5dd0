/*
 * Parses a binary dialog template, in its standard or extended form, into font, size, styles and
 * item rectangles. All reads go through a cursor whose failure is sticky: once a read or seek
 * leaves the template, later reads answer 0, so the parser can read several fields and test Ok
 * once. The header comes first, then the variable menu, class and title fields, the optional font,
 * and the items one by one.
 */
#include "uikit/ui/DialogTemplateLayout.h"

#include <algorithm>

namespace {

// A bounded little-endian cursor over the template; a read past the end
// leaves the cursor failed and answers 0.
class TemplateCursor {
public:
    TemplateCursor(const std::uint8_t* bytes, std::size_t sizeBytes) : m_bytes(bytes), m_size(sizeBytes) {}

    bool Ok() const { return m_ok; }
    std::size_t Offset() const { return m_offset; }

    void Seek(std::size_t offset)
    {
        // An offset equal to the size is allowed and means the end. A later valid seek does not
        // clear the failure.
        if (offset > m_size)
            m_ok = false;
        else
            m_offset = offset;
    }
    // Rounds up to a multiple of four: 45 becomes 48, and 48 stays.
    void AlignTo4() { Seek((m_offset + 3) & ~std::size_t{3}); }
    void Skip(std::size_t count) { Seek(m_offset + count); }

    std::uint8_t U8()
    {
        if (!Need(1))
            return 0;
        return m_bytes[m_offset++];
    }
    std::uint16_t U16()
    {
        if (!Need(2))
            return 0;
        const std::uint16_t value =
            static_cast<std::uint16_t>(m_bytes[m_offset] | (m_bytes[m_offset + 1] << 8));
        m_offset += 2;
        return value;
    }
    std::uint32_t U32()
    {
        // Separate statements fix the reading order, low word first: the bytes 40 00 00 80 give
        // 0x80000040.
        const std::uint32_t low = U16();
        const std::uint32_t high = U16();
        return low | (high << 16);
    }

    // A menu, class or title field: empty (one zero word), an ordinal
    // (0xFFFF and one word) or a zero-terminated UTF-16 string. True when
    // the field is not empty.
    bool SkipField()
    {
        const std::uint16_t first = U16();
        if (first == 0)
            return false;
        if (first == 0xFFFF) {
            U16();
            return true;
        }
        // The word already read is the string's first character, so the count starts at 1.
        std::size_t chars = 1;
        while (m_ok && U16() != 0) {
            if (++chars > kMaxTemplateStringChars)
                m_ok = false;
        }
        return true;
    }
    std::u16string String()
    {
        std::u16string text;
        for (std::uint16_t c = U16(); m_ok && c != 0; c = U16()) {
            if (text.size() >= kMaxTemplateStringChars) {
                m_ok = false;
                break;
            }
            text.push_back(static_cast<char16_t>(c));
        }
        return text;
    }

private:
    bool Need(std::size_t count)
    {
        // Seek and the reads keep m_offset at or below m_size, so the subtraction cannot wrap.
        if (!m_ok || m_size - m_offset < count) {
            m_ok = false;
            return false;
        }
        return true;
    }

    const std::uint8_t* m_bytes;
    std::size_t m_size;
    std::size_t m_offset = 0;
    bool m_ok = true;
};

// Header offsets of the two template forms.
constexpr std::size_t kExtendedHeaderBytes = 26;
constexpr std::size_t kStandardHeaderBytes = 18;
// The fixed part of an item before its class and title: 12 + 8 + 4 bytes in the extended form, 8 +
// 8 + 2 in the standard one.
constexpr std::size_t kExtendedItemBytes = 24;
constexpr std::size_t kStandardItemBytes = 18;

}  // namespace

DialogTemplateLayout ReadDialogTemplate(const std::uint8_t* bytes, std::size_t sizeBytes)
{
    DialogTemplateLayout layout;
    if (!bytes)
        return layout;
    TemplateCursor in(bytes, sizeBytes);
    const std::uint16_t version = in.U16();
    const std::uint16_t signature = in.U16();
    // In the standard form these four bytes are the style, which is why that branch goes back to
    // offset 0.
    layout.extended = version == 1 && signature == 0xFFFF;

    std::uint16_t itemCount = 0;
    if (layout.extended) {
        // Passes over the help id, which follows the version and signature words.
        in.Seek(8);
        layout.exStyle = in.U32();
        layout.style = in.U32();
        itemCount = in.U16();
        // The count ends at offset 18, and the dialog's x and y fill the next four bytes. Skip(4)
        // in the other branch passes over the same two fields.
        in.Seek(22);
        layout.width = static_cast<std::int16_t>(in.U16());
        layout.height = static_cast<std::int16_t>(in.U16());
        in.Seek(kExtendedHeaderBytes);
    } else {
        in.Seek(0);
        layout.style = in.U32();
        layout.exStyle = in.U32();
        itemCount = in.U16();
        in.Skip(4);
        layout.width = static_cast<std::int16_t>(in.U16());
        layout.height = static_cast<std::int16_t>(in.U16());
        in.Seek(kStandardHeaderBytes);
    }
    layout.hasMenu = in.SkipField();
    in.SkipField();  // class
    in.SkipField();  // title
    if (layout.style & kDsSetFont) {
        // A negative size is stored in two's complement: 0xFFF4 is -12, and 0 - 0xFFF4 cut to 16
        // bits gives 12.
        std::uint16_t points = in.U16();
        if (points > 0x7FFF)
            points = static_cast<std::uint16_t>(0 - points);
        layout.font.points = points;
        if (layout.extended) {
            layout.font.weight = in.U16();
            layout.font.italic = in.U8() != 0;
            in.U8();  // the character set is not used
        } else {
            // The standard form stores just size and face name. The 0 replaces the default weight
            // of 400, which remains only when the template has no font.
            layout.font.weight = 0;
            layout.font.italic = false;
        }
        layout.font.faceName = in.String();
    }
    if (!in.Ok())
        return layout;

    const std::size_t itemBytes = layout.extended ? kExtendedItemBytes : kStandardItemBytes;
    // The count is not yet verified, so the reservation is limited by what the bytes can hold:
    // 65535 items claimed in 480 extended bytes reserve 480 / 24 = 20.
    layout.items.reserve(std::min<std::size_t>(itemCount, sizeBytes / itemBytes));
    for (std::uint16_t i = 0; i < itemCount; ++i) {
        // Items start on a four-byte boundary counted from the template's start, while the strings
        // before them can end on any even offset.
        in.AlignTo4();
        DialogTemplateItem item;
        if (layout.extended) {
            in.Skip(12);  // help id, extended style, style
            item.x = static_cast<std::int16_t>(in.U16());
            item.y = static_cast<std::int16_t>(in.U16());
            item.width = static_cast<std::int16_t>(in.U16());
            item.height = static_cast<std::int16_t>(in.U16());
            item.id = in.U32();
        } else {
            in.Skip(8);  // style, extended style
            item.x = static_cast<std::int16_t>(in.U16());
            item.y = static_cast<std::int16_t>(in.U16());
            item.width = static_cast<std::int16_t>(in.U16());
            item.height = static_cast<std::int16_t>(in.U16());
            item.id = in.U16();
        }
        in.SkipField();     // class
        in.SkipField();     // title
        // The argument is read first and moves the cursor past the length word, so the skip starts
        // at the data itself.
        in.Skip(in.U16());  // extra data
        // Tested after the item's last field, so a partly read item is not added.
        if (!in.Ok())
            return layout;
        layout.items.push_back(item);
    }
    layout.complete = true;
    return layout;
}

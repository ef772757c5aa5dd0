// The kit's readers of texts and templates that come from outside the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "uikit/ui/DialogTemplateLayout.h"
#include "uikit/ui/UiText.h"

namespace {

// Feeds small hand-made inputs to FormatOneArgument, SplitCaptionWords and ReadDialogTemplate and
// compares the results with exact values. The template tests share one path: TemplateBuilder
// appends fields to a byte vector in the order header, optional font, items, and the reader gets
// that vector's pointer and size. The builder checks nothing, so a test can also declare more
// items than it writes. No state passes from one test to the next.
TEST(FormatOneArgumentTest, OnlyTheFirstConversionTakesTheArgument)
{
    struct Case {
        const wchar_t* format;
        const wchar_t* expected;
    };
    // The first conversion is replaced whole, flags, width and precision included: "%-8.3ls!"
    // gives "512!" without padding to eight. "%%" becomes one percent sign and does not use up the
    // argument. After the replacement the rest is plain text, so a later "%s" or "%n" stays as
    // written.
    const Case cases[] = {
        {L"Version %s", L"Version 512"},
        {L"Build %d.", L"Build 512."},
        {L"%-8.3ls!", L"512!"},
        {L"100%% sure, %s", L"100% sure, 512"},
        {L"%s and %s and %n", L"512 and %s and %n"},
        {L"no placeholder", L"no placeholder"},
        {L"trailing %", L"trailing %"},
        {L"%", L"%"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatOneArgument(c.format, L"512"), c.expected) << std::wstring(c.format).size();
}

TEST(SplitCaptionWordsTest, WordsAreCountedAndBounded)
{
    EXPECT_EQ(SplitCaptionWords("  Zoom\tFocus\r\nPan  "),
              (std::vector<std::string>{"Zoom", "Focus", "Pan"}));
    EXPECT_TRUE(SplitCaptionWords("").empty());
    EXPECT_TRUE(SplitCaptionWords(" \n\t ").empty());

    std::string many;
    for (int i = 0; i < 20; ++i)
        many += "w" + std::to_string(i) + " ";
    const auto words = SplitCaptionWords(many);
    // Twenty words go in, w0 to w19, and the first ones are kept: w15 as the last means sixteen
    // words. The assertion comes before back(), which is undefined on an empty vector.
    ASSERT_EQ(words.size(), kMaxCaptionWords);
    EXPECT_EQ(words.back(), "w15");

    // A word longer than the limit is cut into pieces, as a bounded read takes it.
    const auto cut = SplitCaptionWords(std::string(kMaxCaptionWordChars + 3, 'x'));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].size(), kMaxCaptionWordChars);
    EXPECT_EQ(cut[1], "xxx");
}

// Builds extended dialog templates byte by byte.
class TemplateBuilder {
public:
    void U8(std::uint8_t v) { m_bytes.push_back(v); }
    // Low byte first, as the template format stores its numbers: 0x1234 becomes 34 12.
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    // The terminating zero is always written, so an empty text still takes two bytes.
    void Text(const std::u16string& text)
    {
        for (char16_t c : text)
            U16(c);
        U16(0);
    }
    // Padding is counted from the start of the vector, so offsets are right only while the
    // template begins at byte 0.
    void Align()
    {
        while (m_bytes.size() % 4)
            U8(0);
    }
    // Writes everything up to and including the title. With kDsSetFont in the style, Font must be
    // called next; without it, the items follow directly. The item count is written as given,
    // whatever number of Item calls follows.
    void Header(std::uint32_t style, std::uint16_t items, bool menu, std::int16_t cx, std::int16_t cy)
    {
        // Version 1 followed by 0xFFFF marks the extended form of a template.
        U16(1);
        U16(0xFFFF);
        U32(0);      // help id
        U32(0x80);   // extended style
        U32(style);  // style
        U16(items);
        U16(0);
        U16(0);
        U16(static_cast<std::uint16_t>(cx));
        U16(static_cast<std::uint16_t>(cy));
        // 0xFFFF announces a numeric resource id in the next word, while a single zero word means
        // no menu.
        if (menu) {
            U16(0xFFFF);
            U16(136);
        } else {
            U16(0);
        }
        U16(0);          // class
        Text(u"Title");  // title
    }
    void Font(std::uint16_t points, std::uint16_t weight, bool italic, const std::u16string& face)
    {
        U16(points);
        U16(weight);
        U8(italic ? 1 : 0);
        U8(1);
        Text(face);
    }
    // Adds one control with optional creation data, whose byte count precedes it. An odd
    // extraBytes leaves the vector unaligned until the next Item call pads it.
    void Item(std::uint32_t id, std::int16_t x, std::int16_t y, std::int16_t cx, std::int16_t cy,
              std::uint16_t extraBytes = 0)
    {
        Align();
        U32(0);
        U32(0);
        U32(0x50000000);
        // The cast keeps the bit pattern, so negative coordinates survive as two's complement.
        for (std::int16_t v : {x, y, cx, cy})
            U16(static_cast<std::uint16_t>(v));
        U32(id);
        U16(0xFFFF);
        U16(0x0080);  // button class ordinal
        Text(u"OK");
        U16(extraBytes);
        for (std::uint16_t i = 0; i < extraBytes; ++i)
            U8(0xEE);
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// The result is 139 bytes long: 64 for header and font, 36 for the first item, and 39 for the
// second with its three extra bytes.
std::vector<std::uint8_t> SampleTemplate()
{
    TemplateBuilder b;
    b.Header(kDsSetFont | 0x80000000u, 2, true, 515, 14);
    b.Font(8, 700, true, u"Tahoma");
    b.Item(1001, 0, 0, 41, 14);
    b.Item(2002, 43, 1, 12, 12, 3);
    return b.Bytes();
}

TEST(DialogTemplateLayoutTest, ReadsHeaderFontAndItems)
{
    const auto bytes = SampleTemplate();
    const DialogTemplateLayout layout = ReadDialogTemplate(bytes.data(), bytes.size());
    EXPECT_TRUE(layout.complete);
    EXPECT_TRUE(layout.extended);
    EXPECT_TRUE(layout.hasMenu);
    EXPECT_EQ(layout.width, 515);
    EXPECT_EQ(layout.height, 14);
    EXPECT_EQ(layout.exStyle, 0x80u);
    EXPECT_EQ(layout.font.points, 8);
    EXPECT_EQ(layout.font.weight, 700);
    EXPECT_TRUE(layout.font.italic);
    EXPECT_EQ(layout.font.faceName, u"Tahoma");
    ASSERT_EQ(layout.items.size(), 2u);
    EXPECT_EQ(layout.items[1].id, 2002u);
    EXPECT_EQ(layout.items[1].x, 43);
    EXPECT_EQ(layout.items[1].height, 12);
}

TEST(DialogTemplateLayoutTest, WithoutSetFontTheFontIsTahomaEightNormal)
{
    TemplateBuilder b;
    // Without kDsSetFont no font block is written. The header ends at byte 42, and the item starts
    // at 44 after two bytes of padding.
    b.Header(0x80000000u, 1, false, 50, 16);
    b.Item(7, 1, 2, 3, 4);
    const DialogTemplateLayout layout = ReadDialogTemplate(b.Bytes().data(), b.Bytes().size());
    EXPECT_TRUE(layout.complete);
    EXPECT_FALSE(layout.hasMenu);
    EXPECT_EQ(layout.font.faceName, u"Tahoma");
    EXPECT_EQ(layout.font.points, 8);
    EXPECT_EQ(layout.font.weight, 400);
    EXPECT_FALSE(layout.font.italic);
    ASSERT_EQ(layout.items.size(), 1u);
}

TEST(DialogTemplateLayoutTest, NegativePointSizeCountsAsItsMagnitude)
{
    TemplateBuilder b;
    b.Header(kDsSetFont, 0, false, 10, 10);
    // -9 is stored as 0xFFF7, which would be 65527 points if taken as unsigned.
    b.Font(static_cast<std::uint16_t>(-9), 400, false, u"Arial");
    const DialogTemplateLayout layout = ReadDialogTemplate(b.Bytes().data(), b.Bytes().size());
    EXPECT_EQ(layout.font.points, 9);
}

TEST(DialogTemplateLayoutTest, EveryTruncationEndsCleanWithTheItemsThatFit)
{
    const auto bytes = SampleTemplate();
    std::size_t lastItems = 0;
    // The loop stops one byte short of the full 139, so even the longest cut lacks the last extra
    // byte of the second item. That is why no size may report two items, or a complete layout.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const DialogTemplateLayout layout = ReadDialogTemplate(bytes.data(), size);
        EXPECT_FALSE(layout.complete) << size;
        // A longer prefix must never yield fewer items than a shorter one.
        EXPECT_GE(layout.items.size(), lastItems);
        EXPECT_LE(layout.items.size(), 1u);
        lastItems = layout.items.size();
    }
    EXPECT_FALSE(ReadDialogTemplate(nullptr, 100).complete);
}

TEST(DialogTemplateLayoutTest, AnItemCountBeyondTheBytesIsNotBelieved)
{
    TemplateBuilder b;
    // The header promises 65535 items but the bytes hold one; the reader has to stop at the end of
    // the data and keep what it read.
    b.Header(0, 0xFFFF, false, 10, 10);
    b.Item(1, 0, 0, 1, 1);
    const DialogTemplateLayout layout = ReadDialogTemplate(b.Bytes().data(), b.Bytes().size());
    EXPECT_FALSE(layout.complete);
    EXPECT_EQ(layout.items.size(), 1u);
}

}  // namespace

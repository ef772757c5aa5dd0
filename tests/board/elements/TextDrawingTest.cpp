// The text element on Windows: its font, its drawing into a canvas's device
// context, the code page its narrow text passes through, and Unicode text
// kept through a board file.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "board/canvas/MemCanvas.h"
#include "board/elements/TextElem.h"
#include "board/elements/TextFont.h"
#include "board/model/BoardDocument.h"
#include "board/model/BoardPage.h"
#include "platform/image/GdiImage.h"
#include "tests/support/TestOutput.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr int kSide = 200;

// A white memory canvas of kSide x kSide.
class WhiteCanvas {
public:
    // The screen's context is needed only while the memory canvas is made and is released straight
    // after. The fill gives the ink search a known background.
    WhiteCanvas()
    {
        HDC screen = GetDC(nullptr);
        const RECT area{0, 0, kSide, kSide};
        m_canvas = std::make_unique<MemCanvas>(screen, &area);
        ReleaseDC(nullptr, screen);
        PatBlt(m_canvas->GetDrawDC(), 0, 0, kSide, kSide, WHITENESS);
    }
    MemCanvas& Canvas() { return *m_canvas; }
    HDC Dc() { return m_canvas->GetDrawDC(); }

    // The columns that hold ink of `colour` (x range, empty when none).
    std::pair<int, int> InkColumns(COLORREF colour)
    {
        const tamo::image::Image pixels = Pixels();
        // Starting from an inverted range makes a canvas without ink return first greater than
        // last, which the callers can test. The last column is inclusive.
        int first = kSide;
        int last = -1;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                if (IsInk(pixels, x, y, colour)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        return {first, last};
    }
    int InkRows(COLORREF colour)
    {
        const tamo::image::Image pixels = Pixels();
        int rows = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                if (IsInk(pixels, x, y, colour)) {
                    ++rows;
                    // A row counts once, however many of its pixels hold ink.
                    break;
                }
            }
        }
        return rows;
    }

private:
    tamo::image::Image Pixels()
    {
        // GDI may batch drawing calls for the thread. They must be flushed before the bitmap's
        // pixels are read, or the latest drawing could be absent.
        GdiFlush();
        return tamo::image::ImageFromBitmap(m_canvas->GetBitmap());
    }
    static bool IsInk(const tamo::image::Image& pixels, int x, int y, COLORREF colour)
    {
        const uint32_t argb = pixels.PixelAt(x, y);
        // The pixel holds red above green above blue, while a COLORREF has red in its lowest byte,
        // so the channels are repacked before comparing. Only the exact colour is ink: edge pixels
        // blended with the white background do not count.
        return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF) == colour;
    }

    std::unique_ptr<MemCanvas> m_canvas;
};

// The box covers x 10 to 190 at the default width, which is where the limits in the drawing tests
// come from.
RefPtr<TextElem> MakeText(const std::wstring& text, uint32_t format, int32_t width = 180, uint32_t style = 0)
{
    return MakeRef<TextElem>(BoardPoint{10, 20, 0}, width, 60, text, 24, L"Arial", style, format, kBlue);
}

}  // namespace

TEST(TextFont, StyleBitsAndSystemChooseTheFont)
{
    // Levels 0 and 1 expect antialiased text and level 2 expects ClearType. The last case sets
    // every bit except the lowest three and must still give a plain font.
    const struct {
        uint32_t style;
        int osLevel;
        LONG weight;
        BYTE italic;
        BYTE underline;
        BYTE quality;
    } cases[] = {
        {0, 2, 0, 0, 0, CLEARTYPE_QUALITY},
        {kTextStyleBold | kTextStyleUnderline, 2, FW_BOLD, 0, 1, CLEARTYPE_QUALITY},
        {kTextStyleItalic, 1, 0, 1, 0, ANTIALIASED_QUALITY},
        {0xFFFFFFF8u, 0, 0, 0, 0, ANTIALIASED_QUALITY},  // other bits mean nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const LOGFONTA font = TextLogFont("Arial", 30, c.style, c.osLevel);
        // A negative height asks the system for the height of the characters rather than of the
        // whole cell.
        EXPECT_EQ(font.lfHeight, -30);
        EXPECT_EQ(font.lfWeight, c.weight);
        EXPECT_EQ(font.lfItalic, c.italic);
        EXPECT_EQ(font.lfUnderline, c.underline);
        EXPECT_EQ(font.lfQuality, c.quality);
        EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
        EXPECT_STREQ(font.lfFaceName, "Arial");
    }
    // A face name longer than the system's keeps its first 31 characters.
    const std::string longFace(40, 'x');
    // The field holds 32 characters including the terminator, so 31 of the 40 remain.
    EXPECT_EQ(std::string(TextLogFont(longFace.c_str(), 10, 0, 2).lfFaceName), std::string(31, 'x'));
}

TEST(TextDrawing, DrawsInItsColourAlignedInItsRectangleAndRestoresTheDc)
{
    std::pair<int, int> extents[3];
    const uint32_t formats[] = {0, kTextFormatCenter, kTextFormatRight};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(formats[i]);
        WhiteCanvas surface;
        HGDIOBJ fontBefore = GetCurrentObject(surface.Dc(), OBJ_FONT);
        // Unusual values that the element itself does not use, so a Draw that left its own blue
        // behind, or reset to black, would be noticed below.
        SetTextColor(surface.Dc(), RGB(1, 2, 3));
        SetBkMode(surface.Dc(), OPAQUE);
        MakeText(L"Ab", formats[i])->Draw(&surface.Canvas());
        extents[i] = surface.InkColumns(kBlue);
        ASSERT_LE(extents[i].first, extents[i].second) << "no ink";
        EXPECT_GE(extents[i].first, 10);
        // The last ink column is inclusive and the box ends at 190, so 189 is the furthest it may
        // reach.
        EXPECT_LT(extents[i].second, 190);
        EXPECT_EQ(GetCurrentObject(surface.Dc(), OBJ_FONT), fontBefore);
        EXPECT_EQ(GetTextColor(surface.Dc()), RGB(1, 2, 3));
        EXPECT_EQ(GetBkMode(surface.Dc()), OPAQUE);
        if (i == 1) {
            tamo::test::SaveBitmapPng(surface.Canvas().GetBitmap(),
                                      tamo::test::OutputPath(L"text-centred.png"));
        }
    }
    // Left starts at the rectangle's left, right ends at its right edge,
    // centred lies between.
    EXPECT_LT(extents[0].first, 16);
    EXPECT_GT(extents[2].second, 180);
    // The margin of 20 pixels on both sides keeps the centred text clearly apart from the other
    // two, whatever the exact width of the letters.
    EXPECT_GT(extents[1].first, extents[0].first + 20);
    EXPECT_LT(extents[1].second, extents[2].second - 20);
}

TEST(TextDrawing, StyleChangesTheLetters)
{
    WhiteCanvas plain;
    MakeText(L"Hi", 0)->Draw(&plain.Canvas());
    WhiteCanvas underlined;
    MakeText(L"Hi", 0, 180, kTextStyleBold | kTextStyleUnderline)->Draw(&underlined.Canvas());
    // The rule under the letters adds rows and is wider than the letters'
    // strokes; bold letters are wider.
    EXPECT_GT(underlined.InkRows(kBlue), plain.InkRows(kBlue));
    EXPECT_GT(underlined.InkColumns(kBlue).second, plain.InkColumns(kBlue).second);
}

TEST(TextCodePage, NarrowTextFollowsTheThreadsLocale)
{
    // The locale belongs to the thread and would carry over to later tests, so it is kept here and
    // put back at the end.
    const LCID before = GetThreadLocale();
    const struct {
        LANGID language;
        const wchar_t* text;
    } cases[] = {
        {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), L"Gr\u00fc\u00dfe \u00c4pfel"},
        {MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), L"\u65e5\u672c\u8a9e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(SetThreadLocale(MAKELCID(c.language, SORT_DEFAULT)));
        // Both conversions run under the same locale. Narrow bytes have a meaning only together
        // with the code page that made them.
        const std::string narrow = TextToAnsi(c.text);
        EXPECT_EQ(TextFromAnsi(narrow), c.text);
    }
    // What the code page lacks becomes its default character.
    ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT)));
    EXPECT_EQ(TextToAnsi(L"\u65e5"), "?");
    SetThreadLocale(before);
}

TEST(TextDrawing, UnicodeTextAndFaceSurviveABoardFile)
{
    // No single narrow code page covers this mix of German, Japanese and an emoji, which takes two
    // wchar_t on Windows. The line break and the trailing space would reveal any trimming.
    const std::wstring text = L"Gr\u00fc\u00dfe \r\n\u65e5\u672c\u8a9e \U0001F600 ";
    const std::wstring face = L"MS \u30b4\u30b7\u30c3\u30af";
    const std::filesystem::path path = std::filesystem::path(tamo::test::OutputPath(L"unicode-text.wbx"));
    RefPtr<TextElem> stored = MakeRef<TextElem>(BoardPoint{5, 6, 7}, -40, 30, text, 18, face,
                                                kTextStyleItalic, kTextFormatRight, kBlue);
    {
        // The scope ends the first document before the file is opened again, so the element
        // compared below was built from the file.
        BoardDocument document;
        document.Clear();
        document.GetCurrentPage()->AddElement(stored);
        document.Save(path.string().c_str());
    }
    BoardDocument reopened;
    reopened.Clear();
    reopened.Open(path.string().c_str());
    const auto& elements = reopened.GetCurrentPage()->Elements().Elements();
    ASSERT_EQ(elements.size(), 1u);
    const auto* read = dynamic_cast<const TextElem*>(elements.front().Get());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->Equals(*stored));
    EXPECT_EQ(read->Text(), text);
    EXPECT_EQ(read->FaceName(), face);
    EXPECT_EQ(read->Position(), (BoardPoint{5, 6, 7}));
    // The negative width is stored as given; normalising it is left to the bounds and hit tests.
    EXPECT_EQ(read->Width(), -40);
    EXPECT_EQ(read->Style(), kTextStyleItalic);
    EXPECT_EQ(read->Format(), kTextFormatRight);
}

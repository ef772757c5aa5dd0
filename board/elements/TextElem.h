#pragma once

#include <string>

#include "board/elements/IDrawElem.h"
#include "board/stream/BoardPoint.h"

// Text style bits.
constexpr uint32_t kTextStyleBold = 1;
constexpr uint32_t kTextStyleItalic = 2;
constexpr uint32_t kTextStyleUnderline = 4;

// The alignment flags of the text renderer that a text element uses
// (DT_LEFT is 0). A stored format keeps only these, so that a file cannot
// hand the renderer flags such as DT_MODIFYSTRING that write into the text.
constexpr uint32_t kTextFormatCenter = 0x1;  // DT_CENTER
constexpr uint32_t kTextFormatRight = 0x2;   // DT_RIGHT
constexpr uint32_t kTextFormatMask = kTextFormatCenter | kTextFormatRight;

// A block of text in one font, colour and alignment, placed at a page point.
// It has no pen; the id is what Equals compares.
class TextElem : public IDrawElem {
public:
    static constexpr const char* kKindName = "text";

    // The factory's prototype: position (0, 0, 0), empty strings, all numbers 0.
    TextElem() = default;
    // Stores the values and computes the id.
    TextElem(const BoardPoint& position, int32_t width, int32_t height, const std::wstring& text,
             uint32_t size, const std::wstring& faceName, uint32_t style, uint32_t format, COLORREF color);

    const char* GetName() const override { return kKindName; }
    uint32_t GetId() const override { return m_id; }
    // Same kind and same id.
    bool Equals(const IDrawElem& other) const override;
    // All values copied, a new id.
    RefPtr<IDrawElem> Clone() const override;
    // Into the canvas's GetDrawDC, in the thread's ANSI code page, with the
    // stored rectangle and format as they are.
    void Draw(IDrawCanvas* canvas) const override;
    // (x, y, x + width, y + height), normalised; nothing added.
    void GetBounds(RECT* out) const override;
    // The bounds and the region's box overlap with a non-empty area.
    bool HitTest(const HitRegion* region) const override;
    void Write(TaggedStream& stream) const override;
    // Sizes beyond kMaxStoredTextSize throw 26005; the format is filtered to
    // kTextFormatMask.
    void Read(TaggedStream& stream) override;

    const BoardPoint& Position() const { return m_position; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    const std::wstring& Text() const { return m_text; }
    const std::wstring& FaceName() const { return m_faceName; }
    uint32_t Size() const { return m_size; }
    uint32_t Style() const { return m_style; }
    uint32_t Format() const { return m_format; }
    COLORREF Color() const { return m_color; }

private:
    void ComputeId();

    uint32_t m_id = 0;
    BoardPoint m_position;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::wstring m_text;
    std::wstring m_faceName;
    uint32_t m_size = 0;
    uint32_t m_style = 0;
    uint32_t m_format = 0;
    COLORREF m_color = 0;
};

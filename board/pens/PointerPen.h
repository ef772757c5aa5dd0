#pragma once

#include "board/pens/IDrawPen.h"

// The pen that leaves no ink: with it the presenter points at the board.
// It paints nothing and its only state is a colour, saved and compared like
// the other pens' colours.
class PointerPen : public IDrawPen {
public:
    static constexpr const char* kKindName = "pointer";

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawPen> Clone() const override;
    bool Equals(const IDrawPen& other) const override;
    bool IsInking() const override { return false; }

    COLORREF GetColor() const override { return m_color; }
    void SetColor(COLORREF color) override { m_color = color; }
    int32_t GetWidth() const override { return 1; }
    void SetWidth(int32_t) override {}
    int32_t GetLineWidth() const override { return 0; }
    bool UsesFixedSegments() const override { return false; }

    void BeginDraw() override {}
    void EndDraw() override {}
    void DrawSegment(IDrawCanvas*, const HandwriteStroke&) override {}
    void ResetStroke() override {}

    // The body is the colour alone (tag 6).
    void Write(TaggedStream& stream) const override;
    void Read(TaggedStream& stream) override;

private:
    COLORREF m_color = 0;
};

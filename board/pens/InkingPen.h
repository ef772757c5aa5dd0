#pragma once

#include "board/pens/IDrawPen.h"

// What the four inking pens share: colour and width, their body (colour as
// tag 6, width as tag 5) and their comparison. The kinds add their name,
// line width, segment rule and their own way of painting a segment; a pen
// kind that paints nothing yet leaves the drawing operations as they are.
class InkingPen : public IDrawPen {
public:
    bool Equals(const IDrawPen& other) const override;
    bool IsInking() const override { return true; }

    COLORREF GetColor() const override { return m_color; }
    void SetColor(COLORREF color) override { m_color = color; }
    int32_t GetWidth() const override { return m_width; }
    void SetWidth(int32_t width) override;

    void BeginDraw() override {}
    void EndDraw() override {}
    void DrawSegment(IDrawCanvas*, const HandwriteStroke&) override {}
    void ResetStroke() override {}

    void Write(TaggedStream& stream) const override;
    // A stored width below 0 or above kMaxStoredPenWidth throws 26005; others
    // are kept through StoreReadWidth.
    void Read(TaggedStream& stream) override;

protected:
    InkingPen() = default;

    // Colour and width of `source`, unclamped, for Clone.
    template <class Pen>
    static RefPtr<IDrawPen> CloneFrom(const Pen& source)
    {
        RefPtr<Pen> copy = MakeRef<Pen>();
        copy->m_color = source.m_color;
        copy->m_width = source.m_width;
        return copy;
    }

    // Most kinds keep a stored width as it is.
    virtual void StoreReadWidth(int32_t width) { m_width = width; }

private:
    COLORREF m_color = kDefaultPenColor;
    int32_t m_width = kMinPenWidth;
};

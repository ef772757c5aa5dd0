// The text element's drawing through the system's text renderer.
#include "board/canvas/IDrawCanvas.h"
#include "board/elements/TextElem.h"
#include "board/elements/TextFont.h"

void TextElem::Draw(IDrawCanvas* canvas) const
{
    if (canvas == nullptr)
        return;
    HDC dc = canvas->GetDrawDC();
    if (dc == nullptr)
        return;
    const std::string face = TextToAnsi(m_faceName);
    HFONT font = CreateTextFont(face.c_str(), static_cast<int32_t>(m_size), m_style);
    HGDIOBJ previousFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColor = SetTextColor(dc, m_color);

    // The rectangle as stored: a negative width or height reaches the
    // renderer unnormalised, as the element was made.
    RECT rect{m_position.x, m_position.y, m_position.x + m_width, m_position.y + m_height};
    const std::string text = TextToAnsi(m_text);
    DrawTextA(dc, text.c_str(), -1, &rect, m_format);

    SetTextColor(dc, previousColor);
    SetBkMode(dc, previousMode);
    if (font != nullptr) {
        SelectObject(dc, previousFont);
        DeleteObject(font);
    }
}

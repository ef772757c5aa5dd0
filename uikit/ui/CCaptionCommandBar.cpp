/*
 * Takes over the measuring and painting of one menu item and passes the others to the base class.
 * Measuring reserves a narrow column without height; drawing then paints that column down to the
 * bottom of the clip box, and the column's width also sets the font height.
 */
#include "uikit/ui/CCaptionCommandBar.h"

namespace {

// 90 degrees in tenths: text rising from bottom to top.
constexpr int kUpwardEscapement = 900;
constexpr COLORREF kShadowColour = RGB(0, 0, 0);

}  // namespace

bool CCaptionCommandBar::MeasureMenuItem(MEASUREITEMSTRUCT& measure, const MenuItem& item)
{
    if (item.id != kCaptionItemId)
        return CommandBar::MeasureMenuItem(measure, item);
    // The menu adds the check-mark column to an owner-drawn item's width.
    measure.itemWidth = static_cast<UINT>(kCaptionWidthPixels - GetSystemMetrics(SM_CXMENUCHECK));
    measure.itemHeight = 0;
    return true;
}

bool CCaptionCommandBar::DrawMenuItem(const DRAWITEMSTRUCT& draw, const MenuItem& item)
{
    if (item.id != kCaptionItemId)
        return CommandBar::DrawMenuItem(draw, item);
    HDC dc = draw.hDC;
    const int width = draw.rcItem.right - draw.rcItem.left;
    // The item was measured with no height, so the strip's length comes from the clip box.
    RECT clip;
    GetClipBox(dc, &clip);
    const int height = clip.bottom;

    const COLORREF top = GetSysColor(COLOR_GRADIENTACTIVECAPTION);
    const COLORREF bottom = GetSysColor(COLOR_ACTIVECAPTION);
    // TRIVERTEX channels are 16 bits wide, so each 8-bit value moves to the high byte: 255 becomes
    // 0xFF00.
    TRIVERTEX vertices[2] = {
        {0, 0, static_cast<COLOR16>(GetRValue(top) << 8), static_cast<COLOR16>(GetGValue(top) << 8),
         static_cast<COLOR16>(GetBValue(top) << 8), 0},
        {width, height, static_cast<COLOR16>(GetRValue(bottom) << 8),
         static_cast<COLOR16>(GetGValue(bottom) << 8), static_cast<COLOR16>(GetBValue(bottom) << 8), 0},
    };
    GRADIENT_RECT span = {0, 1};
    GradientFill(dc, vertices, 2, &span, 1, GRADIENT_FILL_RECT_V);

    HFONT font =
        CreateFontW(width, 0, kUpwardEscapement, kUpwardEscapement, 0, FALSE, FALSE, FALSE, ANSI_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS | CLIP_LH_ANGLES | CLIP_TT_ALWAYS, PROOF_QUALITY,
                    DEFAULT_PITCH, m_captionFontName.c_str());
    // RestoreDC later puts the menu's own font back, so the new font is out of the DC when it is
    // deleted.
    const int saved = SaveDC(dc);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // Rotated text starts at the bottom and grows upward; its top edge faces left.
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    const std::wstring& text = item.text;
    const int inset = 4;
    // The shadow goes first so that the caption covers it: for a height of 200 it starts at (1,
    // 197), the caption at (0, 196).
    SetTextColor(dc, kShadowColour);
    TextOutW(dc, 1, height - inset + 1, text.c_str(), static_cast<int>(text.size()));
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    TextOutW(dc, 0, height - inset, text.c_str(), static_cast<int>(text.size()));
    RestoreDC(dc, saved);
    DeleteObject(font);
    return true;
}

/*
 * Draws a static control's text with its own font, colours and optional transparency.
 * SubclassWindow takes over the control's font and text, the setters change the stored state, and
 * RedrawLabel repaints at once if asked to. Each font setter edits the current font's description
 * and passes it to SetFont, which replaces the font object. WM_PAINT and WM_PRINTCLIENT share
 * Paint, so the label looks the same on screen and in a caller's device context.
 */
#include "uikit/ui/CLabelCtrl.h"

using tamo::ui::Message;

namespace {

constexpr LONG kBoldWeight = FW_BOLD;
constexpr LONG kNormalWeight = FW_NORMAL;

// Makes a new font object from the source's description, so that the label can delete its font
// without touching the source. A null or unreadable source gives a copy of the default GUI font.
HFONT CopyFont(HFONT source)
{
    LOGFONTW description{};
    if (!source || !GetObjectW(source, sizeof description, &description))
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description);
    return CreateFontIndirectW(&description);
}

}  // namespace

CLabelCtrl::CLabelCtrl()
    : m_textColour(GetSysColor(COLOR_BTNTEXT)),
      m_backColour(GetSysColor(COLOR_BTNFACE)),
      m_font(CopyFont(nullptr))
{
    Messages().OnMessage(WM_PAINT, [this](Message&) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(m_hwnd, &paint);
        Paint(dc);
        EndPaint(m_hwnd, &paint);
        return 0;
    });
    Messages().OnMessage(WM_PRINTCLIENT, [this](Message& m) {
        Paint(reinterpret_cast<HDC>(m.wParam));
        return 0;
    });
    // Reports the background as erased, because Paint fills it itself when the label is opaque;
    // this avoids a flash between erasing and drawing.
    Messages().OnMessage(WM_ERASEBKGND, [](Message&) { return 1; });
}

CLabelCtrl::~CLabelCtrl()
{
    if (m_font)
        DeleteObject(m_font);
}

bool CLabelCtrl::SubclassWindow(HWND hwnd)
{
    if (!WindowBase::SubclassWindow(hwnd))
        return false;
    // The control's font is only copied, since it may be shared with other controls and is not the
    // label's to delete.
    HFONT own = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
    if (m_font)
        DeleteObject(m_font);
    m_font = CopyFont(own);
    std::wstring text = GetWindowText();
    // An empty control text leaves alone what SetText may have stored earlier.
    if (!text.empty()) {
        m_text = std::move(text);
        ::SetWindowTextW(hwnd, L"");
    }
    return true;
}

LOGFONTW CLabelCtrl::FontDescription() const
{
    LOGFONTW description{};
    if (!m_font || !GetObjectW(m_font, sizeof description, &description))
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description);
    return description;
}

void CLabelCtrl::SetText(const std::wstring& text, Redraw redraw)
{
    m_text = text;
    RedrawLabel(redraw);
}

void CLabelCtrl::SetBackColor(COLORREF colour, Redraw redraw)
{
    m_backColour = colour;
    RedrawLabel(redraw);
}

void CLabelCtrl::SetTextColor(COLORREF colour, Redraw redraw)
{
    m_textColour = colour;
    RedrawLabel(redraw);
}

// Applies one change to the current font's description and rebuilds the font from it, so the other
// attributes carry over: setting bold keeps face, size and italics.
template <typename Change>
void CLabelCtrl::ChangeFont(Change change, Redraw redraw)
{
    LOGFONTW description = FontDescription();
    change(description);
    SetFont(description, redraw);
}

// Owns exactly one font at a time, so the old one is deleted before it is replaced. If creation
// fails, m_font is null, Paint uses the font already in the device context, and the next change
// starts from the default GUI font.
bool CLabelCtrl::SetFont(const LOGFONTW& font, Redraw redraw)
{
    if (m_font)
        DeleteObject(m_font);
    m_font = CreateFontIndirectW(&font);
    RedrawLabel(redraw);
    return m_font != nullptr;
}

void CLabelCtrl::SetFontName(const std::wstring& faceName, Redraw redraw)
{
    ChangeFont(
        [&](LOGFONTW& font) {
            // Cuts a longer name to 31 characters plus the terminating null, the room the field
            // has.
            lstrcpynW(font.lfFaceName, faceName.c_str(), LF_FACESIZE);
            font.lfCharSet = DEFAULT_CHARSET;
        },
        redraw);
}

void CLabelCtrl::SetFontSize(int points, Redraw redraw)
{
    if (points <= 0)
        return;
    HDC dc = GetDC(m_hwnd);
    const int pixelsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(m_hwnd, dc);
    // A negative height asks for character height without internal leading: 10 points at 96 pixels
    // per inch give -13.
    ChangeFont([&](LOGFONTW& font) { font.lfHeight = -MulDiv(points, pixelsPerInch, 72); }, redraw);
}

void CLabelCtrl::SetFontBold(bool bold, Redraw redraw)
{
    ChangeFont([&](LOGFONTW& font) { font.lfWeight = bold ? kBoldWeight : kNormalWeight; }, redraw);
}

void CLabelCtrl::SetFontUnderline(bool underline, Redraw redraw)
{
    ChangeFont([&](LOGFONTW& font) { font.lfUnderline = underline ? TRUE : FALSE; }, redraw);
}

void CLabelCtrl::SetFontItalic(bool italic, Redraw redraw)
{
    ChangeFont([&](LOGFONTW& font) { font.lfItalic = italic ? TRUE : FALSE; }, redraw);
}

void CLabelCtrl::SetTransparent(bool transparent, Redraw redraw)
{
    m_transparent = transparent;
    if (m_hwnd)
        ModifyStyleEx(transparent ? 0 : WS_EX_TRANSPARENT, transparent ? WS_EX_TRANSPARENT : 0);
    RedrawLabel(redraw);
}

void CLabelCtrl::RedrawLabel(Redraw redraw)
{
    // Without a window the setters still store their values, and the next paint uses them.
    if (redraw != Redraw::Now || !m_hwnd)
        return;
    constexpr UINT kFlags = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;
    if (!m_transparent) {
        RedrawWindow(m_hwnd, nullptr, nullptr, kFlags);
        return;
    }
    // What lies under a transparent label is the parent's to paint.
    HWND parent = GetParent();
    if (!parent)
        return;
    RECT area = GetWindowRect();
    // The parent's RedrawWindow expects its own client coordinates, while the window rectangle is
    // in screen coordinates. RDW_ALLCHILDREN then has the label drawn again over the fresh
    // background.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
    RedrawWindow(parent, &area, nullptr, kFlags | RDW_ALLCHILDREN);
}

void CLabelCtrl::Paint(HDC dc)
{
    const RECT client = GetClientRect();
    if (!m_transparent) {
        HBRUSH brush = CreateSolidBrush(m_backColour);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
    }
    // Comes after the fill, so an opaque label whose text was cleared still wipes the old text.
    if (m_text.empty())
        return;
    const LONG_PTR style = GetStyle();
    // The alignment is a number in the low style bits and not a set of flags, hence the mask and
    // the comparison. Right and centred text replace word wrapping instead of adding to it.
    UINT format = DT_WORDBREAK;
    if ((style & SS_TYPEMASK) == SS_RIGHT)
        format = DT_RIGHT;
    else if ((style & SS_TYPEMASK) == SS_CENTER)
        format = DT_CENTER;
    // DrawTextW honours DT_VCENTER only together with DT_SINGLELINE.
    if (style & SS_CENTERIMAGE)
        format |= DT_VCENTER | DT_SINGLELINE;

    // RestoreDC below takes m_font out of the device context again, so that the font can be
    // deleted later, and leaves a WM_PRINTCLIENT caller's settings as they were.
    const int saved = SaveDC(dc);
    if (m_transparent) {
        SetBkMode(dc, TRANSPARENT);
    } else {
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, m_backColour);
    }
    ::SetTextColor(dc, m_textColour);
    if (m_font)
        SelectObject(dc, m_font);
    RECT area = client;
    DrawTextW(dc, m_text.c_str(), static_cast<int>(m_text.size()), &area,
              format | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
    RestoreDC(dc, saved);
}

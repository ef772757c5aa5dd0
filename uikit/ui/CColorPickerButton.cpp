/*
 * Turns a push button into a colour chooser: its face shows the current colour, and a click opens
 * a popup grid with optional text boxes above and below. A click runs from OnClicked to
 * ShowPicker, which builds the popup, runs a message loop of its own until the mouse capture is
 * gone, destroys the popup and then commits the choice. The loop, the key handling and the
 * highlighting share m_highlighted, m_pickerColor and m_result, which InitPopupState resets at
 * each opening. The parent follows the stages through WM_NOTIFY, while the popup's window
 * procedure mainly paints.
 */
#include "uikit/ui/CColorPickerButton.h"

#include <commctrl.h>
#include <commdlg.h>
#include <olectl.h>

#include <algorithm>
#include <cstring>
#include <vector>

using tamo::ui::Message;

namespace {

// The same string names the window class and the window property that ties a popup to its picker.
constexpr wchar_t kPopupClass[] = L"ColorPicker";
constexpr wchar_t kMoreColorsText[] = L"More Colors...";
constexpr int kPopupInitialSide = 100;
constexpr int kTextBoxBorder = 3;
constexpr int kTextBoxMargin = 2;
constexpr int kColorBoxBorder = 2;
constexpr int kColorBoxMargin = 0;
constexpr WORD kPaletteVersion = 0x300;

// The picker whose popup CreateWindowExW is making on this thread. A window
// message comes from anywhere on the desktop, so the picker is never taken
// from a CREATESTRUCT.
thread_local CColorPickerButton* t_creatingPopupOf = nullptr;

struct NamedColor {
    COLORREF color;
    const char* name;
};

// The position in this table is the cell number, and the grid is filled row by row, so reordering
// entries moves them on screen. The names become the tooltips.
constexpr NamedColor kColors[CColorPickerButton::kColorCount] = {
    {RGB(0, 0, 0), "Black"},
    {RGB(165, 42, 0), "Brown"},
    {RGB(0, 64, 64), "Dark Olive Green"},
    {RGB(0, 85, 0), "Dark Green"},
    {RGB(0, 0, 94), "Dark Teal"},
    {RGB(0, 0, 139), "Dark blue"},
    {RGB(75, 0, 130), "Indigo"},
    {RGB(40, 40, 40), "Dark grey"},
    {RGB(139, 0, 0), "Dark red"},
    {RGB(255, 104, 32), "Orange"},
    {RGB(139, 139, 0), "Dark yellow"},
    {RGB(0, 147, 0), "Green"},
    {RGB(56, 142, 142), "Teal"},
    {RGB(0, 0, 255), "Blue"},
    {RGB(123, 123, 192), "Blue-grey"},
    {RGB(102, 102, 102), "Grey - 40"},
    {RGB(255, 0, 0), "Red"},
    {RGB(255, 173, 91), "Light orange"},
    {RGB(50, 205, 50), "Lime"},
    {RGB(60, 179, 113), "Sea green"},
    {RGB(127, 255, 212), "Aqua"},
    {RGB(125, 158, 192), "Light blue"},
    {RGB(128, 0, 128), "Violet"},
    {RGB(127, 127, 127), "Grey - 50"},
    {RGB(255, 192, 203), "Pink"},
    {RGB(255, 215, 0), "Gold"},
    {RGB(255, 255, 0), "Yellow"},
    {RGB(0, 255, 0), "Bright green"},
    {RGB(64, 224, 208), "Turquoise"},
    {RGB(192, 255, 255), "Skyblue"},
    {RGB(72, 0, 72), "Plum"},
    {RGB(192, 192, 192), "Light grey"},
    {RGB(255, 228, 225), "Rose"},
    {RGB(210, 180, 140), "Tan"},
    {RGB(255, 255, 224), "Light yellow"},
    {RGB(152, 251, 152), "Pale green "},
    {RGB(175, 238, 238), "Pale turquoise"},
    {RGB(104, 131, 139), "Pale blue"},
    {RGB(230, 230, 250), "Lavender"},
    {RGB(255, 255, 255), "White"},
};

// An empty opaque text run paints the rectangle in the background colour, which saves creating and
// deleting a brush for each fill.
void Fill(HDC dc, const RECT& rect, COLORREF color)
{
    const COLORREF previous = SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    SetBkColor(dc, previous);
}

// The caller owns the returned font. The fallback copies the description of the stock font instead
// of returning the stock object, so both paths give a font that is the caller's to delete.
HFONT MessageFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    LOGFONTW fallback{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof fallback, &fallback);
    return CreateFontIndirectW(&fallback);
}

HPALETTE TablePalette()
{
    // LOGPALETTE already contains one entry, so this leaves room for one more than is used. The
    // buffer is needed only until CreatePalette returns; the palette itself belongs to the caller.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * CColorPickerButton::kColorCount);
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    palette->palVersion = kPaletteVersion;
    palette->palNumEntries = CColorPickerButton::kColorCount;
    for (int i = 0; i < CColorPickerButton::kColorCount; ++i)
        palette->palPalEntry[i] = {GetRValue(kColors[i].color), GetGValue(kColors[i].color),
                                   GetBValue(kColors[i].color), 0};
    return CreatePalette(palette);
}

// Mixes 207/256 of the menu colour with 48/256 of the highlight. The weights add up to 255, so a
// channel cannot overflow its byte: 255 and 255 give 65025 >> 8 = 254.
COLORREF Blend(COLORREF menu, COLORREF highlight)
{
    const auto channel = [](int a, int b) { return static_cast<BYTE>((a * 207 + b * 48) >> 8); };
    return RGB(channel(GetRValue(menu), GetRValue(highlight)), channel(GetGValue(menu), GetGValue(highlight)),
               channel(GetBValue(menu), GetBValue(highlight)));
}

// Each char becomes one wchar_t, which suits the plain ASCII names of the table.
std::wstring Widen(const char* text)
{
    return std::wstring(text, text + strlen(text));
}

}  // namespace

CColorPickerButton::CColorPickerButton()
    : m_defaultColor(GetSysColor(COLOR_APPWORKSPACE)), m_customText(kMoreColorsText)
{
    MapMessages();
}

CColorPickerButton::~CColorPickerButton()
{
    FreePopupResources();
}

// An index outside the table gives CLR_INVALID, which no RGB() value can equal.
COLORREF CColorPickerButton::TableColor(int cell)
{
    return cell >= 0 && cell < kColorCount ? kColors[cell].color : CLR_INVALID;
}

const char* CColorPickerButton::TableName(int cell)
{
    return cell >= 0 && cell < kColorCount ? kColors[cell].name : "";
}

// The owner-draw style is what makes the button ask for its face to be drawn. It is added only
// once subclassing has succeeded, so a failure leaves the button's style as it was.
bool CColorPickerButton::SubclassWindow(HWND button)
{
    if (!WindowBase::SubclassWindow(button))
        return false;
    ::SetWindowLongPtrW(button, GWL_STYLE, ::GetWindowLongPtrW(button, GWL_STYLE) | BS_OWNERDRAW);
    return true;
}

void CColorPickerButton::MapMessages()
{
    // The OCM_ messages are the parent's notifications reflected back to the control. Unless they
    // are reflected, a click opens nothing and the face is not drawn.
    Messages().OnMessage(OCM_COMMAND, [this](Message& m) {
        if (HIWORD(m.wParam) != BN_CLICKED) {
            m.handled = false;
            return LRESULT{0};
        }
        OnClicked();
        return LRESULT{0};
    });
    Messages().OnMessage(OCM_DRAWITEM, [this](Message& m) {
        DrawFace(*reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam));
        return LRESULT{TRUE};
    });
    Messages().OnMessage(WM_MOUSEMOVE, [this](Message& m) {
        // A TME_LEAVE request ends once WM_MOUSELEAVE has been delivered. The flag makes one
        // request per visit, and clearing it in the leave handler lets the next visit ask again.
        if (!m_mouseOver) {
            m_mouseOver = true;
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hwnd, 0};
            TrackMouseEvent(&track);
            Invalidate(false);
        }
        m.handled = false;
        return LRESULT{0};
    });
    Messages().OnMessage(WM_MOUSELEAVE, [this](Message& m) {
        m_mouseOver = false;
        Invalidate(false);
        m.handled = false;
        return LRESULT{0};
    });
}

// SendMessage returns only after the parent has dealt with the notification, so the structure can
// live on the stack. Without a parent nothing is sent.
void CColorPickerButton::SendNotify(UINT code, COLORREF color, bool valid) const
{
    const HWND parent = ::GetParent(m_hwnd);
    if (!parent)
        return;
    ColorPickerNotify notify{};
    notify.header.hwndFrom = m_hwnd;
    notify.header.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hwnd));
    notify.header.code = code;
    notify.color = color;
    notify.valid = valid ? TRUE : FALSE;
    ::SendMessageW(parent, WM_NOTIFY, notify.header.idFrom, reinterpret_cast<LPARAM>(&notify));
}

// ShowPicker blocks until the popup is gone, so the parent sees a fixed order: drop-down, any
// selection changes, close-up, and last either end-ok or end-cancel.
void CColorPickerButton::OnClicked()
{
    m_popupOpen = true;
    Invalidate(false);
    SendNotify(kCpnDropDown, m_currentColor, true);
    const COLORREF before = m_currentColor;

    const bool chosen = ShowPicker();
    m_popupOpen = false;

    if (chosen) {
        if (m_currentColor != before)
            SendNotify(kCpnSelChange, m_currentColor, true);
        SendNotify(kCpnCloseUp, m_currentColor, true);
        SendNotify(kCpnSelEndOk, m_currentColor, true);
    } else {
        // With tracking on, Highlight has been overwriting m_currentColor while the popup was
        // open. A cancel therefore has to restore the old colour and report that as a change too.
        if (m_trackSelection && m_currentColor != before) {
            m_currentColor = before;
            SendNotify(kCpnSelChange, m_currentColor, true);
        }
        SendNotify(kCpnCloseUp, m_currentColor, true);
        SendNotify(kCpnSelEndCancel, m_currentColor, true);
    }
    Invalidate(false);
}

// Works inward, and each step shrinks rect for the next one: frame, focus rectangle, arrow at the
// right, separator, and finally the colour in what is left. Moving a step changes where the later
// ones land.
void CColorPickerButton::DrawFace(const DRAWITEMSTRUCT& item)
{
    const HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;

    UINT frame = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT;
    if (selected)
        frame |= DFCS_PUSHED;
    if (disabled)
        frame |= DFCS_INACTIVE;
    DrawFrameControl(dc, &rect, DFC_BUTTON, frame);

    // The open popup counts as pressed, so the face stays shifted although the button itself is no
    // longer held down.
    if (selected || m_popupOpen)
        OffsetRect(&rect, 1, 1);
    if (focused || m_popupOpen) {
        RECT focus = rect;
        focus.right -= 1;
        DrawFocusRect(dc, &focus);
    }

    const int edgeX = GetSystemMetrics(SM_CXEDGE);
    InflateRect(&rect, -edgeX, -GetSystemMetrics(SM_CYEDGE));

    // The arrow is 4 pixels wide. With rect.right at 100 and an edge of 2, x0 is 100 - 1 - 4 = 95;
    // the separator then ends at 94 and the colour area at 94 - 5 = 89.
    const int x0 = rect.right - edgeX / 2 - 4;
    const int middle = (rect.top + rect.bottom) / 2;
    const POINT arrow[3] = {{x0, middle - 1}, {x0 + 4, middle - 1}, {x0 + 2, middle + 1}};
    const COLORREF arrowColor = disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0);
    const HBRUSH arrowBrush = CreateSolidBrush(arrowColor);
    const HPEN arrowPen = CreatePen(PS_SOLID, 1, arrowColor);
    const HGDIOBJ oldBrush = SelectObject(dc, arrowBrush);
    const HGDIOBJ oldPen = SelectObject(dc, arrowPen);
    Polygon(dc, arrow, 3);
    // The old brush and pen go back first, because a GDI object must not be deleted while it is
    // selected in a DC.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(arrowBrush);
    DeleteObject(arrowPen);

    rect.right = x0 - edgeX / 2;
    DrawEdge(dc, &rect, EDGE_ETCHED, BF_RIGHT);
    rect.right -= 2 * edgeX + 1;

    // A disabled button shows no colour. CLR_DEFAULT is a marker and not a paintable colour, so
    // m_defaultColor is drawn in its place.
    if (!disabled) {
        Fill(dc, rect, m_currentColor == CLR_DEFAULT ? m_defaultColor : m_currentColor);
        FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
}

// Lets any button offer the picker once: a temporary push button is laid over it and its popup
// opened at once. It calls ShowPicker directly, so the drop-down, close-up and end notifications
// of OnClicked are not sent. If the temporary window cannot be made, the given colour comes back.
COLORREF CColorPickerButton::PickOver(HWND parent, HWND button, COLORREF color)
{
    RECT rect{};
    ::GetWindowRect(button, &rect);
    // Converts both corners from screen to client coordinates of the parent, which is what a child
    // window's position is measured in.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    const HWND window =
        CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                        reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (!window)
        return color;
    CColorPickerButton picker;
    picker.SubclassWindow(window);
    picker.SetColor(color);
    picker.Invalidate(false);
    picker.ShowPicker();
    // The colour is read first, and the window is then destroyed while the picker attached to it
    // still exists.
    const COLORREF result = picker.GetColor();
    ::DestroyWindow(window);
    return result;
}

// ---------------------------------------------------------------- popup

void CColorPickerButton::InitPopupState()
{
    m_backgroundColor = GetSysColor(COLOR_MENU);
    m_highlightBorderColor = GetSysColor(COLOR_HIGHLIGHT);
    m_highlightColor = GetSysColor(COLOR_HIGHLIGHT);
    m_highlightTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    m_textColor = GetSysColor(COLOR_MENUTEXT);
    m_lowLightColor = Blend(m_backgroundColor, m_highlightColor);
    m_margins = {GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE)};
    m_highlighted = kNoCell;
    m_chosen = kNoCell;
    m_pickerColor = m_currentColor;
    m_result = false;
    // Frees what an earlier opening may have left before the two handles are overwritten.
    FreePopupResources();
    m_font = MessageFont();
    m_palette = TablePalette();
}

// Creates the popup hidden, directly below the button and with a provisional size; LayoutPopup
// gives it the real one.
bool CColorPickerButton::CreatePopup()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_CLASSDC | CS_SAVEBITS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &PopupProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour used as a class brush is passed as its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
    windowClass.lpszClassName = kPopupClass;
    RegisterClassExW(&windowClass);  // may be registered already by an open picker's owner

    RECT owner{};
    ::GetWindowRect(m_hwnd, &owner);
    // WM_NCCREATE arrives inside CreateWindowExW, so the pointer needs to be set only around this
    // call. Resetting it afterwards also covers a creation that fails early.
    t_creatingPopupOf = this;
    m_popup = CreateWindowExW(0, kPopupClass, L"", WS_POPUP, owner.left, owner.bottom, kPopupInitialSide,
                              kPopupInitialSide, ::GetParent(m_hwnd), nullptr, instance, nullptr);
    t_creatingPopupOf = nullptr;
    return m_popup != nullptr;
}

// Stacks the default box, the grid and the custom box from top to bottom. A box without text gets
// no height, so HitTest cannot find it. This must run before tooltips or painting, since both take
// their rectangles from here through CellRect.
void CColorPickerButton::LayoutPopup()
{
    SIZE text{0, 0};
    if (!m_customText.empty() || !m_defaultText.empty()) {
        const HDC dc = GetDC(m_popup);
        const HGDIOBJ oldFont = SelectObject(dc, m_font);
        for (const std::wstring* t : {&m_customText, &m_defaultText}) {
            SIZE size{};
            if (!t->empty() && GetTextExtentPoint32W(dc, t->c_str(), static_cast<int>(t->size()), &size)) {
                text.cx = std::max(text.cx, size.cx);
                text.cy = std::max(text.cy, size.cy);
            }
        }
        SelectObject(dc, oldFont);
        ReleaseDC(m_popup, dc);
        text.cx += 2 * (kTextBoxBorder + kTextBoxMargin);
        text.cy += 2 * (kTextBoxBorder + kTextBoxMargin);
    }

    // Rounds up so that a partly filled last row counts: 40 colours in 8 columns give 47 / 8 = 5
    // rows, and 41 would give 6.
    m_rows = (kColorCount + kColumns - 1) / kColumns;
    const int width = std::max<int>(kColumns * m_box.cx, text.cx);

    m_defaultBox = {0, 0, width, m_defaultText.empty() ? 0 : text.cy};
    // Centres the grid when a text is wider than the columns: 160 against 144 leaves 8 pixels on
    // each side.
    m_grid.left = (width - kColumns * m_box.cx) / 2;
    m_grid.top = m_defaultBox.bottom;
    m_grid.right = m_grid.left + kColumns * m_box.cx;
    m_grid.bottom = m_grid.top + m_rows * m_box.cy;
    m_customBox = {0, m_grid.bottom, width, m_grid.bottom + (m_customText.empty() ? 0 : text.cy)};

    RECT window{0, 0, width, m_customBox.bottom};
    RECT current{};
    ::GetWindowRect(m_popup, &current);
    OffsetRect(&window, current.left, current.top);
    // The window grows by a margin on both sides, while the boxes inside it move by only one.
    window.right += m_margins.cx * 2;
    window.bottom += m_margins.cy * 2;
    for (RECT* r : {&m_defaultBox, &m_grid, &m_customBox})
        OffsetRect(r, m_margins.cx, m_margins.cy);

    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The left edge is corrected last, so a popup wider than the screen keeps its left side in
    // view.
    if (window.right > screenWidth)
        OffsetRect(&window, screenWidth - window.right, 0);
    if (window.left < 0)
        OffsetRect(&window, -window.left, 0);
    // Moves the popup from below the button to above it. With a top of 700, a height of 200 and a
    // button 25 high, it moves up by 225 and ends at 675, the button's upper edge.
    if (window.bottom > screenHeight) {
        RECT owner{};
        ::GetWindowRect(m_hwnd, &owner);
        OffsetRect(&window, 0, -((window.bottom - window.top) + (owner.bottom - owner.top)));
    }
    ::MoveWindow(m_popup, window.left, window.top, window.right - window.left, window.bottom - window.top,
                 TRUE);
}

// Tooltips are optional: if the control cannot be created the popup works without them, and later
// code tests m_tooltip before using it.
void CColorPickerButton::CreateTooltips()
{
    m_tooltip =
        CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, m_popup, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!m_tooltip)
        return;
    for (int cell = 0; cell < kColorCount; ++cell) {
        // lpszText is a pointer to non-const text, so the name needs a writable local copy.
        std::wstring name = Widen(kColors[cell].name);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The popup's loop relays the mouse messages; one id per cell.
        tool.hwnd = m_popup;
        tool.uId = static_cast<UINT_PTR>(cell) + 1;
        tool.rect = CellRect(cell);
        tool.lpszText = name.data();
        ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// The two text boxes have their own rectangles; any other value is taken as a table index. With 8
// columns, cell 19 lies in row 2, column 3, both counted from 0. Callers must keep kNoCell out.
RECT CColorPickerButton::CellRect(int cell) const
{
    if (cell == kCustomCell)
        return m_customBox;
    if (cell == kDefaultCell)
        return m_defaultBox;
    RECT rect{};
    rect.left = m_grid.left + (cell % kColumns) * m_box.cx;
    rect.top = m_grid.top + (cell / kColumns) * m_box.cy;
    rect.right = rect.left + m_box.cx;
    rect.bottom = rect.top + m_box.cy;
    return rect;
}

// Carries out one whole opening and returns true only if a colour was settled on. Both exits free
// the font and palette and unregister the class. Without tracking, m_currentColor changes only
// after the loop has ended.
bool CColorPickerButton::ShowPicker()
{
    InitPopupState();
    if (!m_hwnd || !CreatePopup()) {
        FreePopupResources();
        UnregisterClassW(kPopupClass, GetModuleHandleW(nullptr));
        return false;
    }
    LayoutPopup();
    CreateTooltips();

    // m_chosen is the cell drawn as already selected: the default box, the first table cell with
    // the current colour, or else the custom box if it has a text.
    if (m_currentColor == CLR_DEFAULT && !m_defaultText.empty()) {
        m_chosen = kDefaultCell;
    } else {
        m_chosen = m_customText.empty() ? kNoCell : kCustomCell;
        for (int cell = 0; cell < kColorCount; ++cell) {
            if (kColors[cell].color == m_currentColor) {
                m_chosen = cell;
                break;
            }
        }
    }

    ::ShowWindow(m_popup, SW_SHOWNA);
    MSG pending;
    // Paint messages that are already waiting are handled now, so the popup is drawn before the
    // loop begins.
    while (PeekMessageW(&pending, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        DispatchMessageW(&pending);
    // The capture brings mouse input from outside the popup, so that a click there can close it.
    // It is also the condition that keeps RunPopupLoop going.
    SetCapture(m_popup);

    RunPopupLoop();

    // The loop can also stop on WM_QUIT or an error, with the capture still held.
    ReleaseCapture();
    if (m_tooltip)
        ::DestroyWindow(m_tooltip);
    m_tooltip = nullptr;
    ::DestroyWindow(m_popup);
    m_popup = nullptr;

    // The colour dialog opens only now, with the popup and the capture gone. m_highlighted still
    // tells which cell was accepted, and cancelling the dialog cancels the whole pick.
    if (m_result && m_highlighted == kCustomCell) {
        // Static, so the user's own colours last from one dialog to the next and are shared by all
        // pickers of the process.
        static COLORREF customColors[16] = {};
        CHOOSECOLORW choose{};
        choose.lStructSize = sizeof choose;
        choose.hwndOwner = GetActiveWindow();
        choose.rgbResult = m_currentColor;
        choose.lpCustColors = customColors;
        choose.Flags = CC_FULLOPEN | CC_ANYCOLOR | CC_RGBINIT;
        if (ChooseColorW(&choose))
            m_currentColor = choose.rgbResult;
        else
            m_result = false;
    } else if (m_result) {
        m_currentColor = m_pickerColor;
    }

    FreePopupResources();
    UnregisterClassW(kPopupClass, GetModuleHandleW(nullptr));
    return m_result;
}

// Handles mouse and key input itself and dispatches the remaining messages, so other windows of
// the thread keep painting. Releasing the capture is how each decision ends the loop; if another
// window takes the capture, the loop ends as well, with m_result still false.
void CColorPickerButton::RunPopupLoop()
{
    while (GetCapture() == m_popup) {
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // WM_QUIT is meant for the application's outer loop, so it is posted again before this one
        // stops.
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0)
            break;
        // The handled mouse messages never reach a window procedure, so the tooltip control has to
        // be shown them here.
        if (m_tooltip)
            ::SendMessageW(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));

        const auto clientPoint = [&] {
            // The casts keep the sign. Under capture the pointer can be left of or above the
            // popup, and a low word of 0xFFF6 then means -10, not 65526.
            POINT point{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
            if (msg.hwnd != m_popup)
                MapWindowPoints(msg.hwnd, m_popup, &point, 1);
            return point;
        };
        switch (msg.message) {
            case WM_MOUSEMOVE: {
                const int cell = HitTest(clientPoint());
                if (cell != m_highlighted)
                    Highlight(cell);
                break;
            }
            // The release makes the choice, not the press. Highlighting once more sets
            // m_pickerColor for the cell under the pointer even if no move came first; a release
            // outside the cells is a cancel.
            case WM_LBUTTONUP: {
                const int cell = HitTest(clientPoint());
                if (cell != m_highlighted)
                    Highlight(cell);
                ReleaseCapture();
                m_result = cell != kNoCell;
                break;
            }
            case WM_RBUTTONDOWN:
                ReleaseCapture();
                m_result = false;
                break;
            case WM_KEYDOWN:
                OnPopupKey(msg.wParam);
                break;
            case WM_KEYUP:
                break;
            default:
                DispatchMessageW(&msg);
                break;
        }
    }
}

// Return and Space accept the highlighted cell, or cancel if there is none; Escape cancels. Arrow
// keys become a signed offset for NextCell, and other keys are ignored.
void CColorPickerButton::OnPopupKey(WPARAM key)
{
    int offset = 0;
    switch (key) {
        case VK_RETURN:
        case VK_SPACE:
            if (m_highlighted == kNoCell)
                m_pickerColor = m_currentColor;
            ReleaseCapture();
            m_result = m_highlighted != kNoCell;
            return;
        case VK_ESCAPE:
            m_pickerColor = m_currentColor;
            ReleaseCapture();
            m_result = false;
            return;
        case VK_LEFT:
            offset = -1;
            break;
        case VK_RIGHT:
            offset = 1;
            break;
        case VK_UP:
            offset = -kColumns;
            break;
        case VK_DOWN:
            offset = kColumns;
            break;
        default:
            return;
    }
    Highlight(NextCell(m_highlighted, offset));
}

// Walks a ring of default box, table cells and custom box; the sign of the offset gives the
// direction. A step that leaves the table lands on a box: with 8 columns, Up from cell 3 gives -5
// and so the default box, while Down from cell 35 of 40 gives 43 and so the custom box.
int CColorPickerButton::NextCell(int cell, int offset) const
{
    const bool forward = offset > 0;
    int target;
    if (cell == kNoCell)
        target = forward ? kDefaultCell : kCustomCell;
    else if (cell == kDefaultCell)
        target = forward ? 0 : kCustomCell;
    else if (cell == kCustomCell)
        target = forward ? kDefaultCell : kColorCount - 1;
    else {
        target = cell + offset;
        if (target < 0)
            target = kDefaultCell;
        else if (target >= kColorCount)
            target = kCustomCell;
    }
    // Boxes without text do not exist: the walk goes on past them.
    for (int step = 0; step < 3; ++step) {
        // With both texts empty, Down from the last row passes from the custom box to the default
        // box and on to cell 0. Two replacements are the longest such chain, so three rounds are
        // enough.
        if (target == kDefaultCell && m_defaultText.empty())
            target = forward ? 0 : kCustomCell;
        else if (target == kCustomCell && m_customText.empty())
            target = forward ? kDefaultCell : kColorCount - 1;
        else
            break;
    }
    return target;
}

// The point is in client coordinates of the popup. Places in the last row beyond the final colour
// give kNoCell, as do the margins around the boxes.
int CColorPickerButton::HitTest(POINT client) const
{
    if (PtInRect(&m_customBox, client))
        return kCustomCell;
    if (PtInRect(&m_defaultBox, client))
        return kDefaultCell;
    if (!PtInRect(&m_grid, client))
        return kNoCell;
    const int row = (client.y - m_grid.top) / m_box.cy;
    const int column = (client.x - m_grid.left) / m_box.cx;
    const int cell = row * kColumns + column;
    return cell < kColorCount ? cell : kNoCell;
}

void CColorPickerButton::Highlight(int cell)
{
    const int previous = m_highlighted;
    if (cell >= kColorCount)
        cell = kCustomCell;
    // Must be set before the two redraws: DrawCell compares with it, so the old cell is drawn
    // plain and the new one lit.
    m_highlighted = cell;
    if (previous >= 0 || previous == kCustomCell || previous == kDefaultCell)
        RedrawCell(previous);
    RedrawCell(cell);

    bool valid = true;
    COLORREF color = CLR_DEFAULT;
    if (cell == kCustomCell) {
        color = m_defaultColor;
    } else if (cell == kDefaultCell) {
        m_pickerColor = CLR_DEFAULT;
    } else if (cell >= 0) {
        m_pickerColor = kColors[cell].color;
        color = m_pickerColor;
    } else {
        // With no cell under the pointer m_pickerColor keeps its value, and the tracked colour
        // stays as it is.
        valid = false;
    }
    // With tracking on, the button's face and the parent follow the highlight at once; OnClicked
    // takes this back after a cancel.
    if (m_trackSelection && valid) {
        m_currentColor = color;
        Invalidate(false);
        SendNotify(kCpnSelChange, m_currentColor, valid);
    }
}

// Draws straight to the window without waiting for WM_PAINT, so moving the highlight repaints two
// cells and not the whole popup.
void CColorPickerButton::RedrawCell(int cell) const
{
    if (!m_popup || cell == kNoCell)
        return;
    const HDC dc = GetDC(m_popup);
    DrawCell(dc, cell);
    ReleaseDC(m_popup, dc);
}

// Layers filled rectangles, each smaller than the last. Both branches shrink rect by margin plus
// border, 2 + 1 + 2 = 5 for a text box and 0 + 1 + 1 = 2 for a colour, so the contents stay in
// place when the highlight comes or goes.
void CColorPickerButton::DrawCell(HDC dc, int cell) const
{
    const bool colorBox = cell >= 0;
    if (cell == kCustomCell && m_customText.empty())
        return;
    if (cell == kDefaultCell && m_defaultText.empty())
        return;
    RECT rect = CellRect(cell);
    const int margin = colorBox ? kColorBoxMargin : kTextBoxMargin;
    const int border = colorBox ? kColorBoxBorder : kTextBoxBorder;

    HPALETTE oldPalette = nullptr;
    // Selecting the palette matters only on palette-based displays; elsewhere oldPalette stays
    // null and the restoring step at the end is skipped.
    if (colorBox && m_palette && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
        oldPalette = SelectPalette(dc, m_palette, FALSE);
        RealizePalette(dc);
    }

    const bool highlighted = cell == m_highlighted;
    const COLORREF cellColor = highlighted ? m_highlightColor : m_lowLightColor;
    const COLORREF textColor = highlighted ? m_highlightTextColor : m_textColor;
    if (highlighted || cell == m_chosen) {
        if (margin != 0) {
            Fill(dc, rect, m_backgroundColor);
            InflateRect(&rect, -margin, -margin);
        }
        Fill(dc, rect, m_highlightBorderColor);
        InflateRect(&rect, -1, -1);
        Fill(dc, rect, cellColor);
        InflateRect(&rect, -(border - 1), -(border - 1));
    } else {
        Fill(dc, rect, m_backgroundColor);
        InflateRect(&rect, -(margin + border), -(margin + border));
    }

    if (colorBox) {
        // The shadow colour stays visible as a one-pixel frame, which sets off even a colour equal
        // to the background.
        Fill(dc, rect, GetSysColor(COLOR_BTNSHADOW));
        InflateRect(&rect, -1, -1);
        Fill(dc, rect, kColors[cell].color);
    } else {
        const std::wstring& text = cell == kCustomCell ? m_customText : m_defaultText;
        const HGDIOBJ oldFont = SelectObject(dc, m_font);
        const COLORREF oldText = SetTextColor(dc, textColor);
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
                  DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        SetBkMode(dc, oldMode);
        SetTextColor(dc, oldText);
        SelectObject(dc, oldFont);
    }
    if (oldPalette)
        SelectPalette(dc, oldPalette, FALSE);
}

// Repaints all cells whatever part is dirty; DrawCell itself skips the boxes that have no text.
void CColorPickerButton::PaintPopup(HDC dc) const
{
    RECT client{};
    ::GetClientRect(m_popup, &client);
    DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
    DrawCell(dc, kDefaultCell);
    for (int cell = 0; cell < kColorCount; ++cell)
        DrawCell(dc, cell);
    DrawCell(dc, kCustomCell);
}

// Reaches its picker through the window property. Before that is set and after WM_NCDESTROY there
// is no picker, and painting falls through to the default procedure. Mouse and key input is dealt
// with in RunPopupLoop, not here.
LRESULT CALLBACK CColorPickerButton::PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the popup being created takes its picker; a WM_NCCREATE sent to an
    // open popup changes nothing.
    if (message == WM_NCCREATE && t_creatingPopupOf && !GetPropW(hwnd, kPopupClass)) {
        SetPropW(hwnd, kPopupClass, t_creatingPopupOf);
        t_creatingPopupOf = nullptr;
    }
    auto* self = static_cast<CColorPickerButton*>(GetPropW(hwnd, kPopupClass));
    switch (message) {
        case WM_PAINT:
            if (self) {
                PAINTSTRUCT paint;
                const HDC dc = BeginPaint(hwnd, &paint);
                self->PaintPopup(dc);
                EndPaint(hwnd, &paint);
                return 0;
            }
            break;
        case WM_QUERYNEWPALETTE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        // When wParam is this window, it caused the change itself, and repainting in answer could
        // start the cycle again.
        case WM_PALETTECHANGED:
            if (reinterpret_cast<HWND>(wParam) != hwnd)
                InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        // A property must be removed before its window is gone, and this is the last message the
        // window gets.
        case WM_NCDESTROY:
            RemovePropW(hwnd, kPopupClass);
            break;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// Clearing the handles allows repeated calls: this runs before each opening, after it, and in the
// destructor.
void CColorPickerButton::FreePopupResources()
{
    if (m_font)
        DeleteObject(m_font);
    m_font = nullptr;
    if (m_palette)
        DeleteObject(m_palette);
    m_palette = nullptr;
}

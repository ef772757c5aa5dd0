/*
 * Draws a flat frame and drop button over a system combo box, and completes typed text from its
 * list. WM_PAINT lets the system draw first and then paints over the result through DrawFrame. A
 * mouse move starts a timer whose ticks follow the pointer, switching the frame between flat, hot
 * and pressed until the pointer leaves or the left button goes down. Focus changes and edits
 * arrive as notifications reflected by the parent, while Enter is caught in the subclassed edit
 * child. Handlers that clear the handled flag only observe a message and leave it to further
 * processing.
 */
#include "board/tools/CFlatComboBox.h"

#include <olectl.h>

#include <vector>

using tamo::ui::Message;

namespace {

// Extended styles that give a control a sunken or modal border; the flat
// look draws its own.
constexpr LONG_PTR kBorderExStyles = WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;

// Fills without creating a brush: opaque text output of no characters paints the rectangle in the
// background colour, which is then put back.
void FillSolid(HDC dc, int x, int y, int width, int height, COLORREF color)
{
    const RECT rect{x, y, x + width, y + height};
    const COLORREF previous = SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    SetBkColor(dc, previous);
}

// A one-pixel rectangle: top and left in one colour, bottom and right in another.
void Draw3dRect(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight)
{
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    // The top and left lines stop one pixel short, so the top right and bottom left corners take
    // the second colour. In a rectangle 10 wide, the top line covers columns 0 to 8 and the right
    // edge column 9.
    FillSolid(dc, r.left, r.top, width - 1, 1, topLeft);
    FillSolid(dc, r.left, r.top, 1, height - 1, topLeft);
    FillSolid(dc, r.right - 1, r.top, 1, height, bottomRight);
    FillSolid(dc, r.left, r.bottom - 1, width, 1, bottomRight);
}

std::string WindowTextA(HWND hwnd)
{
    const int length = GetWindowTextLengthA(hwnd);
    if (length <= 0)
        return {};
    // The extra element holds the terminating zero, which the reported length leaves out. That
    // length may exceed the real one, so the string is built from the count actually copied.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    const int copied = GetWindowTextA(hwnd, buffer.data(), length + 1);
    return std::string(buffer.data(), static_cast<size_t>(copied > 0 ? copied : 0));
}

}  // namespace

CFlatComboBox::CFlatComboBox()
    : CFlatComboBox(tamo::ui::WindowClass::Superclass(L"TamoFlatComboBox", L"COMBOBOX"))
{}

CFlatComboBox::CFlatComboBox(tamo::ui::WindowClass windowClass)
    : WindowImpl(std::move(windowClass)), m_thumbWidth(GetSystemMetrics(SM_CXHTHUMB)), m_edit(*this, kEditMap)
{
    ReadColors();
    // Handlers are registered before the window exists, so that WM_CREATE already finds its own.
    MapMessages();
}

HWND CFlatComboBox::Create(HWND parent, const RECT& rect, DWORD style, UINT id)
{
    return WindowImpl::Create(parent, rect, L"", style, 0, id);
}

void CFlatComboBox::MapMessages()
{
    auto& map = Messages();
    map.OnMessage(WM_CREATE, [this](Message&) {
        // The system's combo box creates its edit child while it handles WM_CREATE, so this must
        // run before the child is looked up. A result of -1 means creation failed, and then
        // nothing is attached.
        const LRESULT result = DefaultProcessing();
        if (result != -1) {
            if (HWND edit = ::GetWindow(m_hwnd, GW_CHILD))
                m_edit.SubclassWindow(edit);
            OnCreated();
        }
        return result;
    });
    map.OnMessage(WM_PAINT, [this](Message&) {
        OnPaint();
        return 0;
    });
    map.OnMessage(WM_SYSCOLORCHANGE, [this](Message& m) {
        ReadColors();
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_MOUSEMOVE, [this](Message& m) {
        if (!m_hoverTimer.IsRunning()) {
            m_hoverTimer.Start(kHoverTimerMs, [this] { OnHoverTick(); });
            // The flag can still be set from an earlier visit, since a pointer that leaves a
            // focused control does not clear it. Clearing it here makes the immediate tick draw
            // the hot frame again.
            m_hot = false;
            OnHoverTick();
        }
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_LBUTTONDOWN, [this](Message& m) {
        m_buttonDown = true;
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_LBUTTONUP, [this](Message& m) {
        m_buttonDown = false;
        Invalidate(true);
        m.handled = false;
        return 0;
    });
    map.OnMessage(OCM_COMMAND, [this](Message& m) {
        OnReflectedCommand(HIWORD(m.wParam));
        return 0;
    });
    AltMessages(kEditMap).OnMessage(WM_CHAR, [this](Message& m) { return OnEditChar(m); });
}

void CFlatComboBox::ReadColors()
{
    m_highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    m_shadow = GetSysColor(COLOR_BTNSHADOW);
    m_face = GetSysColor(COLOR_BTNFACE);
}

bool CFlatComboBox::CursorInside() const
{
    POINT cursor{};
    GetCursorPos(&cursor);
    const RECT window = GetWindowRect();
    return PtInRect(&window, cursor) != FALSE;
}

void CFlatComboBox::OnPaint()
{
    if ((GetExStyle() & kBorderExStyles) != 0) {
        ModifyStyleEx(kBorderExStyles, 0);
        // Windows caches the frame, so a changed border style takes effect only after a call with
        // SWP_FRAMECHANGED; the other flags keep size, position, order and activation as they are.
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    DefaultProcessing();
    DrawFrame(CursorInside() || m_focused ? FrameState::Hot : FrameState::Flat);
}

void CFlatComboBox::DrawFrame(FrameState state)
{
    m_lastFrame = state;
    HDC dc = ::GetDC(m_hwnd);
    if (dc == nullptr)
        return;
    const bool enabled = IsEnabled();
    RECT r = GetClientRect();
    if (state == FrameState::Flat)
        Draw3dRect(dc, r, m_face, m_face);
    else
        Draw3dRect(dc, r, m_shadow, m_highlight);
    InflateRect(&r, -1, -1);
    const COLORREF inner = enabled ? m_face : m_highlight;
    Draw3dRect(dc, r, inner, inner);

    // The drop button: a strip in the face colour around the system's arrow,
    // then its edge.
    InflateRect(&r, -1, -1);
    // In a client area of 100 by 24 with a thumb width of 17, r is now 2,2 to 98,22 and the button
    // 81,2 to 98,22. The edge drawn last, for an enabled control, runs from 82,2 to 97,22, and the
    // pressed state shifts it by one pixel each way.
    RECT button{r.right - m_thumbWidth, r.top, r.right, r.bottom};
    Draw3dRect(dc, button, m_face, m_face);
    InflateRect(&button, -1, -1);
    Draw3dRect(dc, button, m_face, m_face);
    if (enabled) {
        InflateRect(&button, 0, 1);
        switch (state) {
            case FrameState::Flat:
                Draw3dRect(dc, button, m_highlight, m_highlight);
                break;
            case FrameState::Hot:
                Draw3dRect(dc, button, m_highlight, m_shadow);
                break;
            case FrameState::Pressed:
                OffsetRect(&button, 1, 1);
                Draw3dRect(dc, button, m_shadow, m_highlight);
                break;
        }
    }
    ::ReleaseDC(m_hwnd, dc);
}

void CFlatComboBox::OnHoverTick()
{
    // A negative value means the button is down. The timer stops here, and the next mouse move
    // starts it again.
    if (GetKeyState(VK_LBUTTON) < 0) {
        m_hoverTimer.Stop();
        if (m_hot) {
            DrawFrame(FrameState::Pressed);
            m_hot = false;
        }
        return;
    }
    if (CursorInside()) {
        if (!m_hot) {
            m_hot = true;
            DrawFrame(FrameState::Hot);
        }
        return;
    }
    m_hoverTimer.Stop();
    // With focus the frame stays hot after the pointer has left; CBN_KILLFOCUS flattens it later.
    if (m_hot && !m_focused) {
        DrawFrame(FrameState::Flat);
        m_hot = false;
    }
}

void CFlatComboBox::OnReflectedCommand(WORD code)
{
    switch (code) {
        case CBN_SETFOCUS:
            m_focused = true;
            DrawFrame(FrameState::Hot);
            break;
        case CBN_KILLFOCUS:
            m_focused = false;
            DrawFrame(FrameState::Flat);
            break;
        case CBN_EDITUPDATE:
            if (m_autoComplete)
                CompleteTypedText();
            break;
        default:
            break;
    }
}

void CFlatComboBox::CompleteTypedText()
{
    const std::string typed = WindowTextA(m_hwnd);
    const int length = static_cast<int>(typed.size());
    // The selection is read before the search, because selecting an entry replaces both the text
    // and the selection in the edit.
    const LRESULT selection = SendMessage(CB_GETEDITSEL, 0, 0);
    const bool valid = selection != CB_ERR;
    const WORD start = LOWORD(selection);
    const WORD end = HIWORD(selection);
    if (::SendMessageA(m_hwnd, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(typed.c_str())) == CB_ERR) {
        // No entry begins so: the typed text stays as it was.
        ::SetWindowTextA(m_hwnd, typed.c_str());
        if (valid)
            SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end));
    }
    // A caret inside the text stays where it was. At the end of the text, the completed part is
    // selected so that the next key replaces it: typing "ab" with an entry "abcd" selects "cd",
    // from 2 to the end.
    if (valid && end < length)
        SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end));
    else
        SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(length, -1));
}

LRESULT CFlatComboBox::OnEditChar(Message& message)
{
    if (message.wParam != VK_RETURN) {
        message.handled = false;
        return 0;
    }
    // Enter picks the first entry that begins with the typed text. CB_SELECTSTRING sends the
    // parent no CBN_SELCHANGE, so one is posted below as if the user had chosen from the list.
    // Without a match, the key goes on to further processing.
    const std::string typed = WindowTextA(m_hwnd);
    if (::SendMessageA(m_hwnd, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(typed.c_str())) == CB_ERR) {
        message.handled = false;
        return 0;
    }
    ::PostMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(m_hwnd));
    return 0;
}

/*
 * Shows a remote session's framebuffer in a Win32 window and sends mouse and key input back to the
 * session. Decoded rectangles go into an off-screen buffer under m_lock; EndUpdate invalidates the
 * window area that they cover, and WM_PAINT copies the buffer out through m_scaling. Input
 * handlers run the other way, holding m_rendererLock while they talk to the renderer. Where both
 * locks are needed m_rendererLock comes first, and m_lock is dropped before window calls whose
 * messages would take it again. The buffer lives from WM_CREATE to WM_DESTROY, and drawing calls
 * outside that span do nothing.
 */
#include "remote/display/CAvDispWin.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "log/Logger.h"
#include "remote/display/CutText.h"
#include "remote/display/gdi/DcPixelFormat.h"
#include "remote/display/DisplayMessages.h"
#include "remote/display/gdi/MemoryDcWithObject.h"
#include "remote/display/gdi/PaletteSelection.h"
#include "remote/display/gdi/WindowDcHolder.h"
#include "remote/display/DIBSectionBuffer.h"
#include "remote/rfb/CAvException.h"
#include "remote/rfb/CAvRenderer.h"

namespace morvu {
namespace {

const Logger s_log = Logger::GetLogger("Morvu.Skylet");

// The button bits of an RFB pointer event. Windows orders its MK_ flags otherwise (right is 2,
// middle is 16), so they can't be passed on as they come.
constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint8_t kMiddleButton = 2;
constexpr std::uint8_t kRightButton = 4;

unsigned long LastError()
{
    return static_cast<unsigned long>(::GetLastError());
}

RECT ToRECT(const Rect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

Rect FromRECT(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Translates flag by flag and drops the rest, such as Shift and Ctrl: left and right held together
// arrive as MK_ bits 1 + 2 and leave as 1 + 4 = 5.
std::uint8_t ButtonMask(WPARAM wParam)
{
    const WORD keys = GET_KEYSTATE_WPARAM(wParam);
    std::uint8_t mask = 0;
    if (keys & MK_LBUTTON)
        mask |= kLeftButton;
    if (keys & MK_MBUTTON)
        mask |= kMiddleButton;
    if (keys & MK_RBUTTON)
        mask |= kRightButton;
    return mask;
}

}  // namespace

// Only the handlers are set up here. The buffer waits for WM_CREATE, as it is built from a window
// handle.
CAvDispWin::CAvDispWin()
    : WindowImpl({kClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                  reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), IDC_ARROW}),
      m_keys(m_threadLayout)
{
    MapMessages();
}

CAvDispWin::~CAvDispWin()
{
    // Destroyed here, while the members that its last messages use still live.
    if (IsWindow())
        DestroyWindow();
}

HWND CAvDispWin::Create(HWND parent, const RECT& rect, const wchar_t* windowName, DWORD style, DWORD exStyle,
                        UINT_PTR id, void* createParam)
{
    // A style of 0 stands for the default, so a caller can't ask for a window with no style bits
    // at all.
    return WindowImpl::Create(parent, rect, windowName, style ? style : kDefaultStyle, exStyle, id,
                              createParam);
}

void CAvDispWin::MapMessages()
{
    tamo::ui::MessageMap& map = Messages();
    map.OnMessage(WM_CREATE, [this](tamo::ui::Message& m) {
        Lock hold(m_lock);
        m_window = m.hwnd;
        m_buffer = std::make_unique<DIBSectionBuffer>(m.hwnd);
        m_bufferReady = true;
        return 0;
    });
    // The flag falls and the handle is cleared under the same lock that the drawing calls take, so
    // a call from another thread either finishes first or finds m_bufferReady false and leaves.
    map.OnMessage(WM_DESTROY, [this](tamo::ui::Message& m) {
        Lock hold(m_lock);
        m_bufferReady = false;
        m_buffer = std::make_unique<DIBSectionBuffer>(m.hwnd);
        m_window = nullptr;
        return 0;
    });
    map.OnMessage(WM_SIZE, [this](tamo::ui::Message&) {
        OnSize();
        return 0;
    });
    // Posted by Resize, so that the scroll bars are laid out from the message loop and not inside
    // the call that changed the framebuffer's size.
    map.OnMessage(kWmDisplayLayout, [this](tamo::ui::Message& m) {
        UpdateScrollBars();
        ::InvalidateRect(m.hwnd, nullptr, FALSE);
        return 0;
    });
    map.OnMessage(WM_SETFOCUS, [this](tamo::ui::Message&) {
        m_focus = true;
        return 0;
    });
    map.OnMessage(WM_KILLFOCUS, [this](tamo::ui::Message&) {
        m_focus = false;
        // Key-up messages go to the window that has the focus, so a key let go after this point
        // would not be reported here. The keys held so far are released now for that reason.
        std::lock_guard<std::recursive_mutex> hold(m_rendererLock);
        m_keys.ReleaseAll();
        return 0;
    });
    map.OnMessage(WM_PAINT, [this](tamo::ui::Message& m) {
        PAINTSTRUCT ps;
        // BeginPaint also marks the update region as painted; without it Windows would keep
        // sending WM_PAINT.
        HDC dc = ::BeginPaint(m.hwnd, &ps);
        if (dc) {
            Paint(dc, ps.rcPaint);
            ::EndPaint(m.hwnd, &ps);
        }
        return 0;
    });
    for (UINT key : {WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP, WM_SYSKEYUP}) {
        map.OnMessage(key, [this](tamo::ui::Message& m) {
            if (m_viewOnly) {
                m.handled = false;  // Alt+F4 and friends still reach the system
                return 0;
            }
            OnKey(m.id, m.wParam, m.lParam);
            return 0;
        });
    }
    map.OnMessage(WM_HSCROLL, [this](tamo::ui::Message& m) {
        OnScroll(SB_HORZ, m.wParam);
        return 0;
    });
    map.OnMessage(WM_VSCROLL, [this](tamo::ui::Message& m) {
        OnScroll(SB_VERT, m.wParam);
        return 0;
    });
    for (UINT mouse : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                       WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MOUSEWHEEL}) {
        map.OnMessage(mouse, [this](tamo::ui::Message& m) { return OnMouse(m.id, m.wParam, m.lParam); });
    }
    for (UINT palette : {WM_QUERYNEWPALETTE, WM_PALETTECHANGED}) {
        map.OnMessage(palette, [this](tamo::ui::Message& m) {
            OnPaletteMessage(m.id, m.wParam);
            return m.id == WM_QUERYNEWPALETTE ? TRUE : 0;
        });
    }
}

// ---- settings ---------------------------------------------------------------

void CAvDispWin::SetScaleToWindow(bool scaleToWindow)
{
    SetDisplayFlag(m_scaleToWindow, scaleToWindow);
}

void CAvDispWin::SetNoScrollBars(bool noScrollBars)
{
    SetDisplayFlag(m_noScrollBars, noScrollBars);
}

void CAvDispWin::SetKeepAspect(bool keepAspect)
{
    SetDisplayFlag(m_keepAspect, keepAspect);
}

// `flag` refers to one of the member flags, so it has to be stored before SetMode, which is worked
// out from the members. The window calls wait until the lock is dropped, because UpdateScrollBars
// takes it again.
void CAvDispWin::SetDisplayFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    {
        Lock hold(m_lock);
        m_scaling.SetMode(m_scaleToWindow ? ScaleMode::ToWindow : ScaleMode::OneToOne,
                          m_keepAspect ? AspectMode::Keep : AspectMode::Stretch);
        ComputeScale();
    }
    if (IsWindow()) {
        UpdateScrollBars();
        ::InvalidateRect(Handle(), nullptr, FALSE);
    }
}

void CAvDispWin::SetKeyboardLayout(KeyboardLayout& layout)
{
    std::lock_guard<std::recursive_mutex> hold(m_rendererLock);
    m_keys.SetLayout(layout);
}

// Returns a copy made under the lock, so the caller can go on using it while the live scaling
// changes.
DisplayScaling CAvDispWin::Geometry() const
{
    Lock hold(m_lock);
    return m_scaling;
}

// ---- IAvDisplay ---------------------------------------------------------------

void CAvDispWin::SetRenderer(CAvRenderer* renderer)
{
    // The input handlers hold this lock for as long as they use the renderer, so a change made on
    // another thread waits until they are done with the old one.
    std::lock_guard<std::recursive_mutex> hold(m_rendererLock);
    m_renderer = renderer;
    // Keys held for an old session mean nothing to the next one.
    m_keys.Forget();
    m_keys.SetRenderer(renderer);
}

// Copies the format out, so that it stays usable once the renderer's lock is dropped. Returns
// false, with `out` untouched, when there is no renderer or it has no session info.
bool CAvDispWin::SessionFormat(PixelFormat* out)
{
    std::lock_guard<std::recursive_mutex> hold(m_rendererLock);
    const RfbSessionInfo* info = m_renderer ? m_renderer->GetSessionInfo() : nullptr;
    if (!info)
        return false;
    *out = info->pixelFormat;
    return true;
}

void CAvDispWin::OnReady()
{
    // Read before the display lock: that lock is never held while waiting
    // for the renderer's.
    PixelFormat session;
    const bool known = SessionFormat(&session);
    Lock hold(m_lock);
    if (!m_bufferReady)
        return;
    m_formatPending = true;
    m_formatChanged = true;
    ApplyPixelFormat(known ? &session : nullptr);
}

// The caller holds m_lock and has read the session's format beforehand, since asking for it here
// would mean waiting for the renderer's lock.
void CAvDispWin::ApplyPixelFormat(const PixelFormat* sessionFormat)
{
    if (!m_bufferReady || !m_formatPending)
        return;
    if (m_formatChanged && sessionFormat) {
        m_buffer->setPF(*sessionFormat);
        const WindowDcHolder dc(m_window);
        // On a palette display the colours must be loaded as well. Entry i gets the colour of
        // pixel value i, so a depth of 8 fills 1 << 8 = 256 entries; deeper formats are refused
        // before the array is touched.
        if (!PixelFormatOfDc(dc).trueColour) {
            if (sessionFormat->depth > 8)
                throw InternalErrException("too many palette entries");
            const int entries = 1 << sessionFormat->depth;
            PaletteHolder::Colour16 colours[PaletteHolder::kMaxEntries];
            for (int i = 0; i < entries; ++i) {
                int red = 0, green = 0, blue = 0;
                m_buffer->lookup(static_cast<std::uint32_t>(i), &red, &green, &blue);
                colours[i] = {static_cast<std::uint32_t>(red), static_cast<std::uint32_t>(green),
                              static_cast<std::uint32_t>(blue)};
            }
            m_palette.SetColours(0, entries, colours);
        }
        ::InvalidateRect(m_window, nullptr, FALSE);
    }
    // Cleared last, so that an exception on the way leaves the change pending for a later call.
    m_formatPending = false;
    m_formatChanged = false;
}

// The layout message is posted, not sent: the call returns at once, and the lock held here can't
// block the handler for good.
void CAvDispWin::Resize(int width, int height)
{
    Lock hold(m_lock);
    if (!m_bufferReady)
        return;
    m_buffer->setSize(width, height);
    ComputeScale();
    ::PostMessageW(m_window, kWmDisplayLayout, 0, 0);
}

void CAvDispWin::BeginUpdate()
{
    Lock hold(m_lock);
    if (m_bufferReady)
        m_dirty = {};
}

void CAvDispWin::EndUpdate()
{
    // Read before m_lock is taken, for the same reason as in OnReady.
    PixelFormat session;
    const bool known = SessionFormat(&session);
    Lock hold(m_lock);
    if (!m_bufferReady)
        return;
    m_formatPending = true;
    if (!m_dirty.IsEmpty()) {
        InvalidateFramebufferRect(m_dirty);
        m_dirty = {};
    }
    // While a paint is still due the format is left pending, and the end of a later update tries
    // again.
    if (!::GetUpdateRect(m_window, nullptr, FALSE))
        ApplyPixelFormat(known ? &session : nullptr);
}

void CAvDispWin::BeginRect(const Rect&, int) {}

void CAvDispWin::EndRect(const Rect& rect, int)
{
    // One bounding rectangle is kept for the whole update. Changes at 0,0-10,10 and 90,90-100,100
    // therefore repaint everything in 0,0-100,100.
    Lock hold(m_lock);
    if (m_bufferReady)
        m_dirty = m_dirty.UnionRect(rect);
}

void CAvDispWin::FillRect(const Rect& rect, const void* pixel)
{
    Lock hold(m_lock);
    if (!m_bufferReady || !m_buffer->data())
        return;
    // Only as many bytes as the buffer's pixels have are read from `pixel`, and the rest stay
    // zero. At 16 bits the bytes 34 12 (hex) give 0x00001234.
    std::uint32_t value = 0;
    std::memcpy(&value, pixel, static_cast<std::size_t>(m_buffer->bytesPerPixel()));
    m_buffer->fillRect(rect, value);
}

void CAvDispWin::ImageRect(const Rect& rect, const void* pixels)
{
    Lock hold(m_lock);
    if (m_bufferReady && m_buffer->data())
        m_buffer->imageRect(rect, pixels);
}

void CAvDispWin::CopyRect(const Rect& destination, int sourceX, int sourceY)
{
    Lock hold(m_lock);
    // The buffer takes the distance moved, not the source point: a copy from 10,20 to 30,25 is
    // passed as 20,5.
    if (m_bufferReady && m_buffer->data())
        m_buffer->copyRect(destination, Point{destination.left - sourceX, destination.top - sourceY});
}

// On true the caller keeps m_lock until it calls ReleaseFrameRows, so a resize or paint on another
// thread can't touch the rows in between. On false the lock is already free and ReleaseFrameRows
// must not be called.
bool CAvDispWin::HoldFrameRows(const Rect& rect, FrameRows* rows)
{
    std::unique_lock lock(m_lock);
    if (!m_bufferReady)
        return false;
    std::size_t strideBytes = 0;
    std::uint8_t* first = m_buffer->rowsOf(rect, &strideBytes);
    if (!first)
        return false;
    *rows = {first, strideBytes, m_buffer->bytesPerPixel()};
    // Parts the guard from the mutex without unlocking it; otherwise the return would drop the
    // lock.
    lock.release();  // until ReleaseFrameRows
    return true;
}

void CAvDispWin::ReleaseFrameRows()
{
    m_lock.unlock();
}

void CAvDispWin::Reset()
{
    Lock hold(m_lock);
    if (!m_bufferReady)
        return;
    if (m_buffer->data())
        m_buffer->ReformatPixels();
    ::InvalidateRect(m_window, nullptr, FALSE);
}

// Never returns null: without a session it gives the display's own m_detachedFormat. With one, the
// pointer leads into the renderer's session info and outlives the lock taken here, so it is good
// only as long as that info is.
const PixelFormat* CAvDispWin::GetPixelFormat()
{
    std::lock_guard<std::recursive_mutex> hold(m_rendererLock);
    const RfbSessionInfo* info = m_renderer ? m_renderer->GetSessionInfo() : nullptr;
    return info ? &info->pixelFormat : &m_detachedFormat;
}

int CAvDispWin::GetBitsPerPixel()
{
    return GetPixelFormat()->bitsPerPixel;
}

void CAvDispWin::ServerCutText(const char* text, int length)
{
    // A display that nobody works in (the recorder's, the replay canvas)
    // must never overwrite the user's clipboard.
    if (m_viewOnly)
        return;
    HWND window;
    {
        // Only the handle is read under the lock. Emptying the clipboard sends a message to its
        // previous owner, which can be this very window, and its thread might be waiting for
        // m_lock.
        Lock hold(m_lock);
        window = m_window;
    }
    if (!window)
        return;
    PutOnClipboard(window, CutTextForClipboard(text, length));
}

void CAvDispWin::PutOnClipboard(HWND window, const std::string& text)
{
    if (!::OpenClipboard(window)) {
        s_log.Warning() << "unable to open Win32 clipboard:" << LastError();
        return;
    }
    // Allocated and filled before the old contents are emptied, so running out of memory leaves
    // the clipboard as it was. The extra byte holds the terminating zero that CF_TEXT needs.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    void* bytes = memory ? ::GlobalLock(memory) : nullptr;
    if (!bytes) {
        s_log.Warning() << "unable to allocate clipboard memory:" << LastError();
        if (memory)
            ::GlobalFree(memory);
        ::CloseClipboard();
        return;
    }
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    ::GlobalUnlock(memory);
    if (!::EmptyClipboard()) {
        s_log.Warning() << "unable to empty Win32 clipboard" << LastError();
        ::GlobalFree(memory);
        ::CloseClipboard();
        return;
    }
    // On success the memory belongs to the system and must not be freed here; until then each
    // failure path has to free it.
    if (!::SetClipboardData(CF_TEXT, memory)) {
        s_log.Warning() << "unable to set Win32 clipboard" << LastError();
        ::GlobalFree(memory);
    }
    if (!::CloseClipboard())
        s_log.Warning() << "unable to close Win32 clipboard:" << LastError();
}

// ---- geometry -----------------------------------------------------------------

void CAvDispWin::ComputeScale()
{
    if (!m_buffer)
        return;
    m_scaling.Compute(m_clientRect.right - m_clientRect.left, m_clientRect.bottom - m_clientRect.top,
                      m_buffer->width(), m_buffer->height());
}

void CAvDispWin::InvalidateFramebufferRect(const Rect& rect)
{
    Rect window = m_scaling.ToWindow(rect);
    if (m_scaling.Scale() == ScaleMode::ToWindow) {
        // Truncated scaling may put an edge pixel one further out.
        window = {window.left - 1, window.top - 1, window.right + 1, window.bottom + 1};
    }
    // Clipped after the widening, which may have gone past the client area: a left edge of 0
    // became -1 and comes back to 0 here.
    const Rect visible = window.Intersect(FromRECT(m_clientRect));
    if (visible.IsEmpty() || !m_window || !::IsWindow(m_window))
        return;
    const RECT r = ToRECT(visible);
    ::InvalidateRect(m_window, &r, FALSE);
}

void CAvDispWin::OnSize()
{
    bool moved;
    {
        Lock hold(m_lock);
        ::GetWindowRect(Handle(), &m_windowRect);
        ::GetClientRect(Handle(), &m_clientRect);
        // The window position of framebuffer point 0,0 tells whether the picture has shifted. If
        // it has, what is already on the screen is in the wrong place and the whole window is
        // repainted.
        const Point before = m_scaling.ToWindow(Point{0, 0});
        ComputeScale();
        const Point after = m_scaling.ToWindow(Point{0, 0});
        moved = before.x != after.x || before.y != after.y;
    }
    UpdateScrollBars();
    if (moved)
        ::InvalidateRect(Handle(), nullptr, FALSE);
}

// Decides which scroll bars the picture needs, changes the window's style to match, then reads the
// client area afresh and sets the bars from it. No lock is held across the window calls.
void CAvDispWin::UpdateScrollBars()
{
    // Changing the frame sends WM_SIZE, which lands here again.
    if (m_inScrollLayout || !IsWindow())
        return;
    m_inScrollLayout = true;
    int bufferWidth = 0;
    int bufferHeight = 0;
    {
        Lock hold(m_lock);
        if (m_buffer) {
            bufferWidth = m_buffer->width();
            bufferHeight = m_buffer->height();
        }
    }
    const HWND hwnd = Handle();
    const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    // Starts from a style without bars, so that a bar no longer needed goes away.
    LONG_PTR wanted = style & ~static_cast<LONG_PTR>(WS_HSCROLL | WS_VSCROLL);
    RECT needed{0, 0, bufferWidth, bufferHeight};
    ::AdjustWindowRectEx(&needed, static_cast<DWORD>(wanted), FALSE, exStyle);
    int neededWidth = needed.right - needed.left;
    int neededHeight = needed.bottom - needed.top;
    RECT windowRect;
    ::GetWindowRect(hwnd, &windowRect);
    const int windowWidth = windowRect.right - windowRect.left;
    const int windowHeight = windowRect.bottom - windowRect.top;
    if (!m_noScrollBars && !m_scaleToWindow && bufferWidth > 0) {
        // One bar takes room from the other direction, so the test repeats until nothing changes.
        // With no frame, bars of 17, a picture of 800 x 600 and a window of 805 x 590, the first
        // pass adds the vertical bar, the needed width grows to 817, and the second adds the
        // horizontal one. Each bar is added once at most, so the loop ends.
        for (bool changed = true; changed;) {
            changed = false;
            if (windowWidth < neededWidth && !(wanted & WS_HSCROLL)) {
                wanted |= WS_HSCROLL;
                neededHeight += ::GetSystemMetrics(SM_CXHSCROLL);
                changed = true;
            }
            if (windowHeight < neededHeight && !(wanted & WS_VSCROLL)) {
                wanted |= WS_VSCROLL;
                neededWidth += ::GetSystemMetrics(SM_CXVSCROLL);
                changed = true;
            }
        }
    }
    // Windows applies a changed frame style only on SWP_FRAMECHANGED. The WM_SIZE that may follow
    // runs OnSize before SetWindowPos returns, and OnSize takes m_lock.
    if (wanted != style) {
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, wanted);
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    RECT client;
    ::GetClientRect(hwnd, &client);
    Point scroll;
    {
        Lock hold(m_lock);
        m_clientRect = client;
        ComputeScale();
        // A larger window or a smaller picture can leave the old position past the new end, so it
        // is limited again.
        scroll = m_scaling.ClampScroll(m_scaling.ScrollPosition());
        m_scaling.SetScroll(scroll);
    }
    const struct {
        int bar;
        LONG_PTR style;
        int range;
        int page;
        int position;
    } bars[] = {{SB_HORZ, WS_HSCROLL, bufferWidth, client.right, scroll.x},
                {SB_VERT, WS_VSCROLL, bufferHeight, client.bottom, scroll.y}};
    for (const auto& bar : bars) {
        if (!(wanted & bar.style))
            continue;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        info.nMax = bar.range;
        info.nPage = static_cast<UINT>(std::max(bar.page, 0));
        // With a range of 1000 and a page of 400 the position stops at 600. The inner max matters
        // when the page is larger than the range: 300 - 400 would give std::clamp an upper bound
        // below its lower one, which is undefined.
        info.nPos = std::clamp(bar.position, 0, std::max(bar.range - bar.page, 0));
        ::SetScrollInfo(hwnd, bar.bar, &info, TRUE);
    }
    m_inScrollLayout = false;
}

void CAvDispWin::OnScroll(int bar, WPARAM wParam)
{
    Point position;
    {
        Lock hold(m_lock);
        position = m_scaling.ScrollPosition();
    }
    // A reference into `position`: only the scrolled axis changes, and the other goes to ScrollTo
    // as it was.
    int& axis = bar == SB_HORZ ? position.x : position.y;
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
            axis -= kLineScrollPixels;
            break;
        case SB_LINEDOWN:
            axis += kLineScrollPixels;
            break;
        case SB_PAGEUP:
            axis -= kPageScrollPixels;
            break;
        case SB_PAGEDOWN:
            axis += kPageScrollPixels;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
            // The 32-bit track position: HIWORD(wParam) stops at 65535.
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            axis = ::GetScrollInfo(Handle(), bar, &info) ? info.nTrackPos : HIWORD(wParam);
            break;
        }
        case SB_ENDSCROLL:
            break;
        default:
            s_log.Warning() << "received unknown scroll message";
            break;
    }
    // Kept from before ScrollTo limits it; Windows holds nPos within the bar's own range. The bar
    // must be set in any case, since Windows doesn't leave the thumb at its new place by itself
    // after a drag.
    const int unlimited = axis;
    ScrollTo(position);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = unlimited;
    ::SetScrollInfo(Handle(), bar, &info, TRUE);
}

// Moves the pixels already shown and repaints only the strip laid bare. Going from x = 100 to 132
// shifts the contents by -32, to the left.
void CAvDispWin::ScrollTo(Point position)
{
    Point before;
    Point after;
    {
        Lock hold(m_lock);
        // The new position is stored before anything moves, and the lock is dropped, because
        // UpdateWindow runs WM_PAINT at once and Paint needs both.
        before = m_scaling.ScrollPosition();
        after = m_scaling.ClampScroll(position);
        m_scaling.SetScroll(after);
    }
    if (before.x == after.x && before.y == after.y)
        return;
    ::ScrollWindowEx(Handle(), before.x - after.x, before.y - after.y, nullptr, nullptr, nullptr, nullptr,
                     SW_INVALIDATE);
    ::UpdateWindow(Handle());
}

// ---- painting -----------------------------------------------------------------

void CAvDispWin::Paint(HDC dc, const RECT& rect)
{
    if (::IsRectEmpty(&rect))
        return;
    // Held to the end, so that the bitmap and the scaling can't change in the middle of the copy.
    Lock hold(m_lock);
    const PaletteSelection palette(dc, m_palette.Palette());
    if (!m_buffer || !m_buffer->bitmap()) {
        ::FillRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        return;
    }
    const MemoryDcWithObject memory(dc, m_buffer->bitmap());
    const Rect picture = m_scaling.ToWindow(m_buffer->bounds());
    const Rect painting = FromRECT(rect);
    const int clientWidth = m_clientRect.right;
    const int clientHeight = m_clientRect.bottom;
    if (!painting.IsInside(picture)) {
        const HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        // The left and right strips take the full height and the other two only the picture's
        // width, so they don't overlap. For a client area of 800 x 600 and a picture at
        // 100,0-700,600, the strips 0-100 and 700-800 are filled and the empty top and bottom are
        // skipped.
        const RECT borders[] = {{0, 0, picture.left, clientHeight},
                                {picture.left, 0, picture.right, picture.top},
                                {picture.right, 0, clientWidth, clientHeight},
                                {picture.left, picture.bottom, picture.right, clientHeight}};
        for (const RECT& border : borders) {
            if (border.left < border.right && border.top < border.bottom)
                ::FillRect(dc, &border, black);
        }
    }
    const int width = m_buffer->width();
    const int height = m_buffer->height();
    if (m_scaling.Scale() == ScaleMode::ToWindow) {
        // Averaging keeps text readable when the picture shrinks.
        ::SetStretchBltMode(dc, HALFTONE);
        ::SetBrushOrgEx(dc, 0, 0, nullptr);
        // The whole picture is stretched even for a small damaged area; the clipping of the paint
        // DC limits what reaches the screen.
        if (m_scaling.Aspect() == AspectMode::Keep)
            ::StretchBlt(dc, picture.left, picture.top, picture.Width(), picture.Height(), memory, 0, 0,
                         width, height, SRCCOPY);
        else
            ::StretchBlt(dc, 0, 0, clientWidth, clientHeight, memory, 0, 0, width, height, SRCCOPY);
        return;
    }
    // At one to one only the damaged part of the picture is copied. Its top left corner is mapped
    // back to the framebuffer, and its size is the same on both sides.
    const Rect inside = painting.Intersect(picture);
    if (inside.IsEmpty())
        return;
    const Point source = m_scaling.ToFramebuffer(Point{inside.left, inside.top});
    if (!::BitBlt(dc, inside.left, inside.top, inside.Width(), inside.Height(), memory, source.x, source.y,
                  SRCCOPY))
        s_log.Warning() << "unable to BitBlt to window:" << LastError();
}

void CAvDispWin::OnPaletteMessage(UINT message, WPARAM wParam)
{
    // This window caused the change itself; realizing the palette again in answer could go round
    // without end.
    if (message == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) == Handle())
        return;
    // The exception is stopped here, since it must not unwind through the system code that calls
    // the window procedure.
    try {
        const WindowDcHolder dc(Handle());
        const PaletteSelection palette(dc, m_palette.Palette());
        if (palette.Realized()) {
            ::InvalidateRect(Handle(), nullptr, FALSE);
            ::UpdateWindow(Handle());
        }
    } catch (const CAvException& e) {
        s_log.Warning() << "unable to realise the palette: " << e.GetText().c_str();
    }
}

// ---- input --------------------------------------------------------------------

LRESULT CAvDispWin::OnMouse(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_viewOnly)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(m_rendererLock);
    if (!m_renderer)
        return 0;
    const std::uint8_t mask = ButtonMask(wParam);
    // The wheel message carries screen coordinates, unlike the other mouse messages, so the last
    // known pointer position is sent in their place.
    if (message == WM_MOUSEWHEEL) {
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        const std::uint8_t wheel = delta > 0 ? kWheelUpButton : kWheelDownButton;
        Point last;
        {
            Lock geometry(m_lock);
            last = m_lastPointer;
        }
        // RFB reports the wheel as a button pressed and released once for each notch. The count
        // rounds up: half a notch sends one click, one and a half send two. The renderer is tested
        // again around each event, as the recursive lock lets SetRenderer run on this thread
        // during a send.
        for (int notch = 0; notch < (std::abs(delta) + kWheelNotch - 1) / kWheelNotch && m_renderer;
             ++notch) {
            m_renderer->SendPointerEvent(last.x, last.y, static_cast<std::uint8_t>(mask | wheel));
            if (m_renderer)
                m_renderer->SendPointerEvent(last.x, last.y, mask);
        }
        return 0;
    }
    // Signed: left of or above the window (a drag leaving it) is negative.
    const Point window{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    Point position;
    {
        Lock geometry(m_lock);
        position = m_scaling.ToFramebuffer(window);
        // A drag that leaves the window is held at the picture's edge: for a width of 800, x = -5
        // becomes 0 and x = 900 becomes 799. An empty buffer is left out, since its upper bound
        // would be -1.
        if (m_buffer && m_buffer->width() > 0 && m_buffer->height() > 0) {
            position.x = std::clamp(position.x, 0, m_buffer->width() - 1);
            position.y = std::clamp(position.y, 0, m_buffer->height() - 1);
        }
        m_lastPointer = position;
    }
    m_renderer->SendPointerEvent(position.x, position.y, mask);
    return 0;
}

void CAvDispWin::OnKey(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::recursive_mutex> hold(m_rendererLock);
    if (!m_renderer)
        return;
    // lParam holds the scan code in bits 16 to 23 and the extended flag in bit 24, which tells the
    // right Ctrl from the left. 0x011D0001 gives scan code 0x1D with the flag set.
    const auto virtualKey = static_cast<unsigned>(wParam & 0xFF);
    const bool extended = (lParam >> 24) & 1;
    const auto scanCode = static_cast<unsigned>((lParam >> 16) & 0xFF);
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
        m_keys.KeyDown(virtualKey, scanCode, extended);
    else
        m_keys.KeyUp(virtualKey, extended);
}

}  // namespace morvu

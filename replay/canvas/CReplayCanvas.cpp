/*
 * Plays a recording into a window in one of two modes. In board mode the page lives in an
 * offscreen image that painting copies out, centred, scrolled or doubled; otherwise the
 * framebuffer window's screen is painted with a transparent ink overlay blended over it. Samples
 * wait in a locked queue until a posted message makes the window hand the oldest to the player.
 * Elements and pens draw back through the canvas interface, so their caller first sets the shared
 * draw DC and origin flag, then restores them. Image extents are recomputed after the image
 * rectangle or zoom changes, before scroll bars use them.
 */
#include "replay/canvas/CReplayCanvas.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "uikit/resource/ResourceIds.h"
#include "board/model/BackgroundPicture.h"
#include "board/model/BoardPage.h"
#include "board/model/PageDefaults.h"
#include "board/pens/IDrawPen.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "platform/hook/PixelHooks.h"
#include "platform/ui/AppModule.h"
#include "remote/display/DisplayMessages.h"

namespace morvu {

using tamo::ui::Message;

namespace {

// If no brush can be made the area keeps its old pixels; callers are not told.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour)
{
    const HBRUSH brush = ::CreateSolidBrush(colour);
    if (!brush)
        return;
    ::FillRect(dc, &rect, brush);
    ::DeleteObject(brush);
}

// Recorded coordinates are outside input: kept within this range, doubling
// them for zoom and taking differences cannot overflow.
constexpr int kMaxCoordinate = 1 << 24;

// The bound is 16777216 either way, so 20000000 becomes 16777216 and ordinary coordinates pass
// unchanged.
int Clamped(long value)
{
    return static_cast<int>(std::clamp<long>(value, -kMaxCoordinate, kMaxCoordinate));
}

int Width(const RECT& r)
{
    return r.right - r.left;
}

int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// Ink drawn into the overlay is blended by coverage, whatever mode the main
// dialog left the pixel redirection in; that mode comes back afterwards.
class OverlayInkMode {
public:
    // The earlier state is read before the mode is set. An object made while the mode is already
    // on therefore leaves it on when it goes, and only the one that turned it on turns it off.
    OverlayInkMode() : m_wasSet(tamo::hook::PixelWindowModeSet()) { tamo::hook::SetPixelWindowMode(); }
    ~OverlayInkMode()
    {
        if (!m_wasSet)
            tamo::hook::ClearPixelWindowMode();
    }
    OverlayInkMode(const OverlayInkMode&) = delete;
    OverlayInkMode& operator=(const OverlayInkMode&) = delete;

private:
    bool m_wasSet;
};

// Centred when smaller than the client extent, scrolled when larger.
int AxisToWindow(int value, int imageExtent, int clientExtent, int scroll)
{
    // An image 600 wide in a client 800 wide has 100 free pixels on each side, so image 0 lands at
    // window 100. The scroll offset plays no part here.
    if (imageExtent < clientExtent)
        return value + (clientExtent - imageExtent) / 2;
    // An image 1000 wide in a client 800 wide, scrolled by 50, puts image 120 at window 70.
    if (imageExtent > clientExtent)
        return value - scroll;
    return value;
}

// The inverse of AxisToWindow: the two must keep the same three cases, or painting would copy from
// another place than the one invalidated. With the figures above, window 100 gives image 0 and
// window 70 gives image 120.
int AxisToImage(int value, int imageExtent, int clientExtent, int scroll)
{
    if (imageExtent < clientExtent)
        return value - (clientExtent - imageExtent) / 2;
    if (imageExtent > clientExtent)
        return value + scroll;
    return value;
}

}  // namespace

CReplayCanvas::CReplayCanvas()
{
    // WM_CREATE arrives while the window is still being created, so the handlers have to be in
    // place before Create is called.
    MapCanvasMessages();
}

CReplayCanvas::~CReplayCanvas()
{
    // The window goes first, while the members its last messages use live.
    if (IsWindow())
        DestroyWindow();
    DeleteOverlay();
    if (m_pointerImages)
        ::ImageList_Destroy(m_pointerImages);
}

// Returns null when the window cannot be made. OnCreate has already run by the time the base call
// returns, so the settings below apply to a window that has its DC and pointer images.
HWND CReplayCanvas::Create(HWND owner)
{
    const RECT rect{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    const HWND hwnd = CAvDispWin::Create(owner, rect, L"ReplayCanvas", kStyle);
    if (!hwnd)
        return nullptr;
    // The canvas works out and sets its own scroll bars in UpdateScrollBars.
    SetNoScrollBars(true);
    SetViewOnly(true);
    SetScaleToWindow(false);
    return hwnd;
}

// The canvas's own handlers come first and the framebuffer window gets what they leave. A handler
// that does its part and then clears the handled flag lets the base class act on the same message
// too.
bool CReplayCanvas::ProcessWindowMessage(Message& message)
{
    if (message.mapId == 0) {
        // The handlers work on a copy, so that the base class receives the message as it came in,
        // without a result or flag left by a handler that passed it on.
        Message own = message;
        if (m_canvasMessages.Dispatch(own)) {
            message.result = own.result;
            return true;
        }
    }
    return CAvDispWin::ProcessWindowMessage(message);
}

void CReplayCanvas::MapCanvasMessages()
{
    tamo::ui::MessageMap& map = m_canvasMessages;
    // A non-zero result tells Windows that the background is dealt with. OnPaint draws the black
    // bands around the image itself, so erasing first would only flicker.
    map.OnMessage(WM_ERASEBKGND, [](Message&) { return 1; });
    map.OnMessage(WM_PAINT, [this](Message&) {
        OnPaint();
        return 0;
    });
    map.OnMessage(WM_CREATE, [this](Message& m) {
        OnCreate(m.hwnd);
        m.handled = false;  // the framebuffer window creates its buffer too
        return 0;
    });
    map.OnMessage(WM_DESTROY, [this](Message& m) {
        // Cleared first: OnData and OnSampleRendered test this handle and post nothing once it is
        // null. The pointer is taken off next, while the DC it was drawn through still exists.
        m_window = nullptr;
        DropQueuedSamples();
        HidePointer();
        if (m_windowDc) {
            ::ReleaseDC(m.hwnd, m_windowDc);
            m_windowDc = nullptr;
        }
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_SHOWWINDOW, [this](Message& m) {
        if (m.wParam)
            OnShown();
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_SIZE, [this](Message& m) {
        OnSize();
        // The framebuffer window keeps its client size for the screen; in
        // Board mode the scroll bars are the canvas's own.
        m.handled = m_player.BoardMode();
        return 0;
    });
    map.OnMessage(kWmDisplayLayout, [this](Message& m) {
        // In board mode the layout message stops here; otherwise the framebuffer window lays
        // itself out. ResetWindowPage sends this message for that effect.
        m.handled = m_player.BoardMode();
        return 0;
    });
    map.OnMessage(WM_HSCROLL, [this](Message& m) {
        OnScroll(SB_HORZ, m.wParam);
        return 0;
    });
    map.OnMessage(WM_VSCROLL, [this](Message& m) {
        OnScroll(SB_VERT, m.wParam);
        return 0;
    });
    map.OnMessage(WM_REPLAY_EVENTS, [this](Message&) {
        OnEvents();
        return 0;
    });
    map.OnMessage(WM_REPLAY_SAMPLE_SHOWN, [this](Message&) {
        OnSampleShown();
        return 0;
    });
}

// Holds one DC for drawing outside WM_PAINT, namely the pointer and unzoomed stroke segments. The
// old one is released before the next is taken, so repeated calls do not pile up DCs; the
// WM_DESTROY handler releases the last.
void CReplayCanvas::TakeWindowDc()
{
    const HWND hwnd = Handle();
    if (m_windowDc)
        ::ReleaseDC(hwnd, m_windowDc);
    m_windowDc = ::GetDC(hwnd);
}

// Sets up what is bound to the window: its handle, its DC and the pointer images. If the bitmap
// resource is not found the image list stays null, and ShowPointer then draws nothing.
void CReplayCanvas::OnCreate(HWND hwnd)
{
    m_window = hwnd;
    TakeWindowDc();
    const HINSTANCE module = tamo::ui::AppModule::Instance().FindResourceModule(
        MAKEINTRESOURCEW(IDB_REPLAY_POINTER), reinterpret_cast<LPCWSTR>(RT_BITMAP));
    if (m_pointerImages) {
        ::ImageList_Destroy(m_pointerImages);  // a window made again
        m_pointerImages = nullptr;
    }
    if (module) {
        // The bitmap is cut into images kPointerImageSide wide, and its pixels of RGB 192, 192,
        // 192 become transparent.
        m_pointerImages = ::ImageList_LoadImageW(module, MAKEINTRESOURCEW(IDB_REPLAY_POINTER),
                                                 kPointerImageSide, 1, RGB(192, 192, 192), IMAGE_BITMAP, 0);
    }
    IMAGEINFO info{};
    // The size is read back from the image list, so that the backup bitmap covers exactly the
    // pixels that drawing the pointer can change.
    if (m_pointerImages && ::ImageList_GetImageInfo(m_pointerImages, 0, &info)) {
        m_pointerImageRect = RECT{0, 0, Width(info.rcImage), Height(info.rcImage)};
        const HDC display = ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
        m_pointerBackup.Create(display, &m_pointerImageRect);
        if (display)
            ::DeleteDC(display);
    }
}

// Follows a new client size. The board image is made here only when there is none yet; an existing
// one keeps its size and content until a page reset.
void CReplayCanvas::OnSize()
{
    TakeWindowDc();
    ::GetClientRect(Handle(), &m_clientRect);
    // A minimised window has an empty client area. Returning here keeps the image and overlay for
    // when it is restored.
    if (::IsRectEmpty(&m_clientRect))
        return;
    if (!m_boardImage.GetDC()) {
        m_imageRect = m_clientRect;
        UpdateImageSize();
        try {
            NewBoardImage(m_imageRect, RGB(255, 255, 255));
        } catch (const CApException&) {
            // No image yet: the board shows once a page reset makes one.
        }
    }
    // The overlay follows the window: a resized window gets a new one, with
    // the page's elements drawn into it again.
    if (m_overlayDc &&
        (m_overlaySize.cx != Width(m_clientRect) || m_overlaySize.cy != Height(m_clientRect))) {
        // ResetWindowPage takes its page size from this rectangle, so it has to move along with
        // the overlay.
        m_shownClientRect = m_clientRect;
        CreateOverlay();
        // The new overlay starts out transparent, so in window mode the page's elements must be
        // drawn again. In board mode they are in the board image, which the overlay does not
        // affect.
        if (!m_player.BoardMode()) {
            m_imageRect = m_shownClientRect;
            UpdateImageSize();
            const OverlayInkMode ink;
            // With this off, GetOrigin answers 0, 0 and elements land at their own coordinates in
            // the overlay instead of being shifted by the window's centring or scrolling.
            m_originInWindow = false;
            m_drawDc = m_overlayDc;
            for (const RefPtr<IDrawElem>& element : m_player.Elements())
                element->Draw(this);
            m_drawDc = nullptr;
            m_originInWindow = true;
        }
        ::InvalidateRect(Handle(), nullptr, FALSE);
    }
}

// Showing the window is what first makes the overlay; OnSize only replaces one that exists. Until
// then window mode has no overlay and OnPaint skips that branch.
void CReplayCanvas::OnShown()
{
    m_shownClientRect = m_clientRect;
    CreateOverlay();
}

// Can be called repeatedly: without an overlay it does nothing, which CreateOverlay and the
// destructor rely on.
void CReplayCanvas::DeleteOverlay()
{
    if (!m_overlayDc)
        return;
    // The pixel target goes before the memory it points to. The old bitmap is then selected back,
    // because GDI does not delete a bitmap that is still selected into a DC.
    tamo::hook::ClearPixelTarget(m_overlayDc);
    ::SelectObject(m_overlayDc, m_oldBitmap);
    ::DeleteObject(m_overlayBitmap);
    ::DeleteDC(m_overlayDc);
    m_overlayDc = nullptr;
    m_overlayBitmap = nullptr;
    m_oldBitmap = nullptr;
    m_overlayPixels = nullptr;
    m_overlaySize = SIZE{};
}

// Makes a transparent 32-bit bitmap of the client size and registers it as a pixel target. On
// failure or with an empty client area there is no overlay: DeleteOverlay has nulled the fields,
// and they are filled only once everything has succeeded.
void CReplayCanvas::CreateOverlay()
{
    DeleteOverlay();
    const int width = Width(m_clientRect);
    const int height = Height(m_clientRect);
    if (width <= 0 || height <= 0)
        return;
    const HDC screen = ::GetDC(nullptr);
    const HDC dc = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    if (!dc)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as the pixel target expects
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding: 800 by 600 takes 1920000 bytes. The same figure sets
    // how much is zeroed below.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
    void* bits = nullptr;
    const HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap)
            ::DeleteObject(bitmap);
        ::DeleteDC(dc);
        return;
    }
    // Zero in all four bytes is zero alpha, which AlphaBlend in OnPaint shows as fully
    // transparent.
    std::memset(bits, 0, info.bmiHeader.biSizeImage);
    m_overlayDc = dc;
    m_overlayBitmap = bitmap;
    m_oldBitmap = ::SelectObject(dc, bitmap);
    m_overlayPixels = static_cast<DWORD*>(bits);
    // Filled before the pixel target is registered, since the registration is given the address of
    // this member.
    m_overlaySize = SIZE{width, height};
    tamo::hook::SetPixelTarget(m_overlayDc, &m_overlaySize, m_overlayPixels);
}

// Replaces the board image with a filled one of the given size. A failure throws CApException
// after releasing the image: OnSize and ResetScreen catch it and go on without one, while the two
// page resets let it pass to their caller.
void CReplayCanvas::NewBoardImage(const RECT& rect, COLORREF fill)
{
    if (::IsRectEmpty(&rect)) {
        // A window not laid out yet: nothing to show until it is.
        m_boardImage.Release();
        return;
    }
    m_boardImage.Create(m_windowDc, &rect);
    if (!m_boardImage.GetDC() || !m_boardImage.GetBitmap()) {
        m_boardImage.Release();
        throw CApException(kErrInvalidImageFormat, "Cannot make the replay board image");
    }
    // The bitmap starts at 0, 0 wherever the given rectangle lies, so the fill uses only its size.
    FillSolid(m_boardImage.GetDC(), RECT{0, 0, Width(rect), Height(rect)}, fill);
}

// Must follow a change of m_imageRect or m_zoom, because scrolling, painting and coordinate
// mapping read these extents. They are in window pixels: an 800 by 600 image zoomed counts as 1600
// by 1200.
void CReplayCanvas::UpdateImageSize()
{
    const int scale = m_zoom ? 2 : 1;
    m_imageWidth = Width(m_imageRect) * scale;
    m_imageHeight = Height(m_imageRect) * scale;
}

// Takes image coordinates that are already scaled for zoom. Callers holding recorded coordinates
// double them first when m_zoom is set.
POINT CReplayCanvas::ImageToWindow(int x, int y) const
{
    return {AxisToWindow(x, m_imageWidth, Width(m_clientRect), m_scrollX),
            AxisToWindow(y, m_imageHeight, Height(m_clientRect), m_scrollY)};
}

POINT CReplayCanvas::WindowToImage(int x, int y) const
{
    return {AxisToImage(x, m_imageWidth, Width(m_clientRect), m_scrollX),
            AxisToImage(y, m_imageHeight, Height(m_clientRect), m_scrollY)};
}

// Decides which bars the image needs, applies them to the window style, then brings offsets and
// bar ranges into line with the client area that results.
void CReplayCanvas::UpdateScrollBars()
{
    const HWND hwnd = Handle();
    if (!hwnd)
        return;
    const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    // The search starts without bars, whatever the window has now, so that bars no longer needed
    // disappear.
    LONG_PTR wanted = style & ~static_cast<LONG_PTR>(WS_HSCROLL | WS_VSCROLL);
    RECT needed{0, 0, m_imageWidth, m_imageHeight};
    ::AdjustWindowRectEx(&needed, static_cast<DWORD>(wanted), FALSE, exStyle);
    int neededWidth = Width(needed);
    int neededHeight = Height(needed);
    RECT windowRect;
    ::GetWindowRect(hwnd, &windowRect);
    // A bar takes room from the other axis, so one can make the other necessary. With both metrics
    // at 17, an image needing 800 by 600 in a window of 790 by 610 gets a horizontal bar; the
    // height needed becomes 617, which brings a vertical one as well. Each bar is added at most
    // once, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        if (Width(windowRect) < neededWidth && !(wanted & WS_HSCROLL)) {
            wanted |= WS_HSCROLL;
            neededHeight += ::GetSystemMetrics(SM_CXHSCROLL);
            changed = true;
        }
        if (Height(windowRect) < neededHeight && !(wanted & WS_VSCROLL)) {
            wanted |= WS_VSCROLL;
            neededWidth += ::GetSystemMetrics(SM_CXVSCROLL);
            changed = true;
        }
    }
    // Windows applies a changed frame style only after SWP_FRAMECHANGED. The client rectangle is
    // read afterwards because bars that come or go change its size.
    if (wanted != style) {
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, wanted);
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
    ::GetClientRect(hwnd, &m_clientRect);
    const struct {
        int bar;
        int extent;
        int page;
        // A reference, so that clamping in the loop below writes straight to m_scrollX and
        // m_scrollY.
        int& position;
    } bars[] = {{SB_HORZ, m_imageWidth, Width(m_clientRect), m_scrollX},
                {SB_VERT, m_imageHeight, Height(m_clientRect), m_scrollY}};
    for (const auto& bar : bars) {
        // An image 1000 wide in a client 800 wide can scroll by at most 200, so an offset of 250
        // left from a larger image comes back to 200. An image that fits gives 0.
        const int largest = std::max(0, bar.extent - bar.page);
        bar.position = std::clamp(bar.position, 0, largest);
        // The range ends one short of the extent: a page as large as the
        // image then leaves the bar hidden.
        SCROLLINFO info{sizeof(SCROLLINFO),
                        SIF_RANGE | SIF_PAGE | SIF_POS,
                        0,
                        std::max(0, bar.extent - 1),
                        static_cast<UINT>(std::max(0, bar.page)),
                        bar.position,
                        0};
        ::SetScrollInfo(hwnd, bar.bar, &info, TRUE);
    }
    TakeWindowDc();
}

// Moves the view to an image offset in window pixels, limited to what the image allows. An image
// smaller than the client gives a negative limit, which the outer max turns into 0.
void CReplayCanvas::ScrollTo(int x, int y)
{
    x = std::max(0, std::min(x, m_imageWidth - Width(m_clientRect)));
    y = std::max(0, std::min(y, m_imageHeight - Height(m_clientRect)));
    // Doubled pixels come in pairs and OnPaint halves image coordinates, so an odd offset goes up
    // to the next even one: 7 becomes 8.
    if (m_zoom) {
        x += x & 1;
        y += y & 1;
    }
    if (x == m_scrollX && y == m_scrollY)
        return;
    // Content moves against the offset: going from 0 to 50 shifts the pixels by -50, to the left.
    // Windows moves what is already visible, and the strip uncovered is painted at once by
    // UpdateWindow.
    const int dx = m_scrollX - x;
    const int dy = m_scrollY - y;
    m_scrollX = x;
    m_scrollY = y;
    ::ScrollWindowEx(Handle(), dx, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    ::UpdateWindow(Handle());
}

// A line step is a tenth of the visible extent and a page step half of it: 80 and 400 for a client
// 800 wide. Codes not listed leave the position as it is.
void CReplayCanvas::OnScroll(int bar, WPARAM wParam)
{
    const int extent = bar == SB_HORZ ? Width(m_clientRect) : Height(m_clientRect);
    int position = bar == SB_HORZ ? m_scrollX : m_scrollY;
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
            position -= extent / 10;
            break;
        case SB_LINEDOWN:
            position += extent / 10;
            break;
        case SB_PAGEUP:
            position -= extent / 2;
            break;
        case SB_PAGEDOWN:
            position += extent / 2;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            position = HIWORD(wParam);
            break;
        default:
            break;
    }
    if (bar == SB_HORZ)
        ScrollTo(position, m_scrollY);
    else
        ScrollTo(m_scrollX, position);
    // The bar is set from the member, not from the requested position, because ScrollTo may have
    // limited or rounded it.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, bar == SB_HORZ ? m_scrollX : m_scrollY, 0};
    ::SetScrollInfo(Handle(), bar, &info, TRUE);
}

// Brings the window to a given scroll offset and zoom. Any zoom above 1 means doubled; there are
// no other steps.
void CReplayCanvas::ApplyView(int x, int y, int zoom)
{
    // Scrolling moves the pointer's pixels: it is drawn again after.
    const bool pointerWasShown = m_pointerShown;
    HidePointer();
    // Zoom comes before scrolling, because ScrollTo limits the offsets by extents that depend on
    // it.
    if ((zoom > 1) != m_zoom) {
        m_zoom = zoom > 1;
        UpdateImageSize();
        UpdateScrollBars();
        ::InvalidateRect(Handle(), nullptr, TRUE);
    }
    ScrollTo(x, m_scrollY);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, m_scrollX, 0};
    ::SetScrollInfo(Handle(), SB_HORZ, &info, TRUE);
    ScrollTo(m_scrollX, y);
    info.nPos = m_scrollY;
    ::SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
    if (pointerWasShown)
        ShowPointer();
}

// Turns a rectangle in recorded coordinates into window coordinates and marks it for painting,
// without erasing.
void CReplayCanvas::InvalidateImageRect(const RECT& recorded)
{
    const RECT rect{Clamped(recorded.left), Clamped(recorded.top), Clamped(recorded.right),
                    Clamped(recorded.bottom)};
    // Inverted rectangles stop here too, as do those lying wholly beyond the range on one side:
    // both edges clamp to the same value.
    if (::IsRectEmpty(&rect))
        return;
    RECT window;
    if (m_zoom) {
        // With an image larger than the client and no scrolling, a recorded rectangle from 10, 10
        // to 30, 20 covers 20, 20 to 60, 40 in the window.
        const POINT corner = ImageToWindow(2 * rect.left, 2 * rect.top);
        window = RECT{corner.x, corner.y, corner.x + 2 * Width(rect), corner.y + 2 * Height(rect)};
    } else {
        const POINT a = ImageToWindow(rect.left, rect.top);
        const POINT b = ImageToWindow(rect.right, rect.bottom);
        window = RECT{a.x, a.y, b.x, b.y};
    }
    ::InvalidateRect(Handle(), &window, FALSE);
}

// Paints the dirty area from the current mode's source, then lays the unfinished stroke over it.
// The pointer is taken off first and is put back after EndPaint in board mode.
void CReplayCanvas::OnPaint()
{
    PAINTSTRUCT ps;
    const HDC dc = ::BeginPaint(Handle(), &ps);
    if (!dc)
        return;
    const RECT& paint = ps.rcPaint;
    const POINT topLeft = ImageToWindow(0, 0);
    const POINT bottomRight = ImageToWindow(m_imageWidth, m_imageHeight);
    const bool pointerWasShown = m_pointerShown;
    HidePointer();
    const int clientWidth = Width(m_clientRect);
    const int clientHeight = Height(m_clientRect);
    if (m_player.BoardMode()) {
        if (m_boardImage.GetDC() && m_imageWidth > 0 && m_imageHeight > 0) {
            const HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
            // Bands are needed where the image is centred: 600 wide in a client of 800 spans 100
            // to 700, leaving 0 to 100 and 700 to 800 black. An image that fills the client never
            // reaches this.
            if (paint.left < topLeft.x || paint.right > bottomRight.x) {
                const RECT left{0, 0, topLeft.x, clientHeight};
                const RECT right{bottomRight.x, 0, clientWidth, clientHeight};
                ::FillRect(dc, &left, black);
                ::FillRect(dc, &right, black);
            }
            if (paint.top < topLeft.y || paint.bottom > bottomRight.y) {
                const RECT top{0, 0, clientWidth, topLeft.y};
                const RECT bottom{0, bottomRight.y, clientWidth, clientHeight};
                ::FillRect(dc, &top, black);
                ::FillRect(dc, &bottom, black);
            }
            if (m_zoom) {
                int left = paint.left;
                int top = paint.top;
                int right = paint.right;
                int bottom = paint.bottom;
                // The area grows outwards to even edges, so that a doubled pixel is copied whole.
                // A span from 3 to 9 becomes 2 to 10: 8 window pixels taken from 4 source pixels.
                top -= top & 1;
                right += right & 1;
                bottom += bottom & 1;
                left -= left & 1;
                // During a stroke the copy that also holds the stroke's zoomed segments is shown;
                // the board image does not have them yet.
                const HDC source = m_strokeImage.GetDC() ? m_strokeImage.GetDC() : m_boardImage.GetDC();
                const POINT from = WindowToImage(left, top);
                ::SetStretchBltMode(dc, WHITEONBLACK);
                ::StretchBlt(dc, left, top, right - left, bottom - top, source, from.x / 2, from.y / 2,
                             (right - left) / 2, (bottom - top) / 2, SRCCOPY);
            } else {
                const POINT from = WindowToImage(paint.left, paint.top);
                ::BitBlt(dc, paint.left, paint.top, Width(paint), Height(paint), m_boardImage.GetDC(), from.x,
                         from.y, SRCCOPY);
            }
        }
    } else if (m_overlayDc && !::IsRectEmpty(&paint)) {
        // Screen and ink are put together offscreen and copied in one step, so the screen without
        // its ink never shows.
        OffscreenDC buffer(dc, &paint);
        if (const HDC memory = buffer.GetDC()) {
            ::SetViewportOrgEx(memory, -paint.left, -paint.top, nullptr);
            // The viewport shift above lets the framebuffer window and the blend use window
            // coordinates, although the buffer covers only the dirty area.
            Paint(memory, paint);
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            RECT blended;
            const RECT overlay{0, 0, m_overlaySize.cx, m_overlaySize.cy};
            // AlphaBlend fails when its source rectangle reaches outside the source bitmap, so the
            // area is cut to the overlay's size, which can differ from the client's.
            if (::IntersectRect(&blended, &paint, &overlay))
                ::AlphaBlend(memory, blended.left, blended.top, Width(blended), Height(blended), m_overlayDc,
                             blended.left, blended.top, Width(blended), Height(blended), blend);
            ::BitBlt(dc, paint.left, paint.top, Width(paint), Height(paint), memory, paint.left, paint.top,
                     SRCCOPY);
        }
    }
    IDrawPen* pen = m_player.CurrentPen();
    // Unzoomed segments were drawn straight on the window and are in no bitmap, so a repaint would
    // lose them. Zoomed ones are already in the stroke image.
    if (pen && !m_zoom) {
        // Makes GetName answer with the board name in window mode too, as DrawStrokeSegment does
        // for the same segments.
        m_drawAsBoard = true;
        m_drawDc = dc;
        for (const HandwriteStroke& segment : m_player.PendingSegments())
            pen->DrawSegment(this, segment);
        m_drawDc = nullptr;
        m_drawAsBoard = false;
    }
    ::EndPaint(Handle(), &ps);
    if (m_player.BoardMode() && pointerWasShown)
        ShowPointer();
}

// Clamps before doubling, so that an extreme recorded position cannot overflow.
POINT CReplayCanvas::PointerWindowPosition() const
{
    const int scale = m_zoom ? 2 : 1;
    return ImageToWindow(Clamped(m_player.PointerX()) * scale, Clamped(m_player.PointerY()) * scale);
}

void CReplayCanvas::ShowPointer()
{
    if (!m_pointerEnabled) {
        HidePointer();
        return;
    }
    // The old pointer has to be off before the pixels below are saved, or its image would be
    // stored as background and come back when the pointer is hidden.
    HidePointer();
    if (!m_pointerImages || !m_pointerBackup.GetDC() || !m_windowDc)
        return;
    m_pointerShown = true;
    // Kept for HidePointer, which must put the saved pixels back exactly where they came from.
    m_pointerAt = PointerWindowPosition();
    ::BitBlt(m_pointerBackup.GetDC(), 0, 0, Width(m_pointerImageRect), Height(m_pointerImageRect), m_windowDc,
             m_pointerAt.x, m_pointerAt.y, SRCCOPY);
    ::ImageList_Draw(m_pointerImages, 0, m_windowDc, m_pointerAt.x, m_pointerAt.y, ILD_NORMAL);
}

void CReplayCanvas::HidePointer()
{
    if (!m_pointerShown)
        return;
    // Cleared even if the pixels cannot be put back, so a later call does not copy an outdated
    // backup over new content.
    m_pointerShown = false;
    // Where it was drawn: the player has already moved the position.
    if (!m_windowDc || !m_pointerBackup.GetDC())
        return;
    ::BitBlt(m_windowDc, m_pointerAt.x, m_pointerAt.y, Width(m_pointerImageRect), Height(m_pointerImageRect),
             m_pointerBackup.GetDC(), 0, 0, SRCCOPY);
}

// Turning the pointer off removes it at once. Turning it on draws nothing yet: it appears with the
// next ShowPointer.
void CReplayCanvas::SetPointerEnabled(bool enabled)
{
    m_pointerEnabled = enabled;
    if (!enabled)
        HidePointer();
}

// Starts over with an empty page of the client's size in the default page colour, dropping waiting
// samples and the unfinished stroke.
void CReplayCanvas::ResetScreen()
{
    DropQueuedSamples();
    m_imageRect = m_clientRect;
    UpdateImageSize();
    try {
        NewBoardImage(m_clientRect, CurrentPageDefaults().pageColor);
    } catch (const CApException&) {
        // No image: the canvas paints nothing of the board until a page reset.
    }
    m_player.ForgetStroke();
    HidePointer();
}

// Clears the ink overlay and the state of the stroke under way. The board image is not touched
// here; a page reset replaces it.
void CReplayCanvas::PrepareSeek()
{
    // Samples from before the seek would draw over what the seek rebuilds.
    DropQueuedSamples();
    if (m_overlayPixels)
        std::memset(
            m_overlayPixels, 0,
            static_cast<std::size_t>(m_overlaySize.cx) * static_cast<std::size_t>(m_overlaySize.cy) * 4);
    m_player.ForgetStroke();
    // The pointer is the recording's again: none until a pointer event at or
    // after the new position shows it.
    HidePointer();
}

// --- Board events ---------------------------------------------------------

void CReplayCanvas::OnData(const void* data, int length, bool preroll)
{
    // The first two bytes are the sample's header word.
    const HWND hwnd = m_window;
    // Two bytes or fewer carry no payload. A null handle means the window is not there to receive
    // the message.
    if (!hwnd || !data || length <= 2)
        return;
    const std::size_t payloadBytes = static_cast<std::size_t>(length) - 2;
    std::uint64_t sequence = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // Bounds the memory a slow window can tie up. A sample that would exceed the limit is
        // dropped whole and counted, and those already waiting stay.
        if (m_queuedBytes + payloadBytes > kMaxQueuedBytes) {
            ++m_droppedSamples;
            return;
        }
        try {
            const auto* bytes = static_cast<const std::uint8_t*>(data) + 2;
            // The number identifies this sample if posting fails. One used up by a failed
            // allocation leaves a gap, which does no harm because numbers are compared only for
            // equality.
            sequence = ++m_lastSequence;
            m_queue.push_back({std::vector<std::uint8_t>(bytes, bytes + payloadBytes), preroll, sequence});
        } catch (const std::bad_alloc&) {
            ++m_droppedSamples;
            return;
        }
        m_queuedBytes += payloadBytes;
    }
    // The message only says that a sample waits: anyone can post it.
    if (::PostMessageW(hwnd, WM_REPLAY_EVENTS, 0, 0))
        return;
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Without a message nothing would call for this sample, so it is taken back. The lock was free
    // in between, so the sample may have been played or another queued behind it; the number check
    // keeps a different one from being removed.
    if (!m_queue.empty() && m_queue.back().sequence == sequence) {
        m_queuedBytes -= m_queue.back().payload.size();
        m_queue.pop_back();
        ++m_droppedSamples;
    }
}

void CReplayCanvas::OnEvents()
{
    // One sample for each message, the oldest first; a message that finds
    // none (a stray or a forged one) does nothing.
    QueuedSample sample;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_queue.empty())
            return;
        // The payload moves out of the queue, so the byte count is reduced by the size of the
        // local copy.
        sample = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= sample.payload.size();
    }
    // Played after the lock is released, so that OnData need not wait for the drawing.
    m_player.PlaySample(sample.payload.data(), sample.payload.size(), sample.preroll);
}

void CReplayCanvas::DropQueuedSamples()
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.clear();
        m_queuedBytes = 0;
    }
    MSG message;
    // The call in the condition removes the messages; the loop body has nothing to do.
    while (::PeekMessageW(&message, Handle(), WM_REPLAY_EVENTS, WM_REPLAY_EVENTS, PM_REMOVE)) {
    }
}

void CReplayCanvas::OnSampleRendered()
{
    // Holds the graph briefly so that the window repaints before it resumes.
    ::Sleep(10);
    // The handle is tested because a message posted to a null window goes to the calling thread's
    // own queue instead.
    if (const HWND hwnd = m_window)
        ::PostMessageW(hwnd, WM_REPLAY_SAMPLE_SHOWN, 0, 0);
}

void CReplayCanvas::OnSampleShown()
{
    const HWND hwnd = Handle();
    ::InvalidateRect(hwnd, nullptr, FALSE);
    // The comparison is with the offsets in effect, so a view beyond the image's limits keeps
    // differing: asked for 500 with a limit of 200, ApplyView runs for each sample shown, and
    // ScrollTo then returns without moving anything.
    if (m_player.ViewX() != m_scrollX || m_player.ViewY() != m_scrollY || (m_player.ViewZoom() > 1) != m_zoom)
        ApplyView(m_player.ViewX(), m_player.ViewY(), m_player.ViewZoom());
    if (const HWND parent = ::GetParent(hwnd))
        ::PostMessageW(parent, WM_REPLAY_RENDERED, 0, 0);
}

// Shows one segment of an unfinished stroke. Zoomed, it goes into the stroke image and reaches the
// window through painting; unzoomed, it goes straight on the window.
void CReplayCanvas::DrawStrokeSegment(IDrawPen* pen, const HandwriteStroke& segment, const RECT& changed,
                                      bool preroll)
{
    // The first segment copies the board image, so that unfinished ink stays out of the board
    // itself. EndStroke drops the copy.
    if (!m_strokeImage.GetDC() && m_boardImage.GetDC()) {
        m_strokeImage.Create(m_windowDc, &m_imageRect);
        if (m_strokeImage.GetDC())
            ::BitBlt(m_strokeImage.GetDC(), 0, 0, Width(m_imageRect), Height(m_imageRect),
                     m_boardImage.GetDC(), 0, 0, SRCCOPY);
    }
    if (!pen)
        return;
    if (m_zoom) {
        if (m_strokeImage.GetDC()) {
            m_drawDc = m_strokeImage.GetDC();
            // The segment goes into a bitmap at image scale, so the window offset must not apply;
            // painting does the doubling.
            m_originInWindow = false;
            pen->DrawSegment(this, segment);
            m_originInWindow = true;
            m_drawDc = nullptr;
        }
        if (!preroll)
            InvalidateImageRect(changed);
        return;
    }
    // Preroll leaves the window alone. The zoomed case above still draws into the stroke image, so
    // that its content is complete when playing starts.
    if (preroll || !m_windowDc)
        return;
    const bool pointerWasShown = m_pointerShown;
    HidePointer();
    m_drawAsBoard = true;
    m_drawDc = m_windowDc;
    pen->DrawSegment(this, segment);
    m_drawDc = nullptr;
    m_drawAsBoard = false;
    if (pointerWasShown)
        ShowPointer();
}

// Draws a finished element into the bitmap that keeps it: the board image in board mode, the
// overlay otherwise. Without that bitmap only the invalidation remains.
void CReplayCanvas::DrawAddedElement(const IDrawElem& element, bool strokePending, bool preroll)
{
    const HDC target = m_player.BoardMode() ? m_boardImage.GetDC() : m_overlayDc;
    if (target) {
        std::optional<OverlayInkMode> ink;
        // Only the overlay needs ink blended by coverage; the mode ends with this block.
        if (target == m_overlayDc)
            ink.emplace();
        m_originInWindow = false;
        m_drawDc = target;
        element.Draw(this);
        m_drawDc = nullptr;
        m_originInWindow = true;
    }
    if (!preroll && !strokePending) {
        RECT bounds;
        element.GetBounds(&bounds);
        InvalidateImageRect(bounds);
    }
}

// Zoomed painting goes back to the board image, and the next stroke starts from a new copy of it.
void CReplayCanvas::EndStroke()
{
    m_strokeImage.Release();
}

// Rebuilds one area of the page: clip to it, restore the background, then draw the given elements
// in order. The clip keeps GDI drawing by elements that extend beyond the area from going over ink
// outside it a second time.
void CReplayCanvas::RepaintArea(const RECT& area, const std::vector<RefPtr<IDrawElem>>& redrawn, bool preroll)
{
    const bool board = m_player.BoardMode();
    const HDC target = board ? m_boardImage.GetDC() : m_overlayDc;
    if (target) {
        m_originInWindow = false;
        m_drawDc = target;
        ::SelectClipRgn(target, nullptr);
        ::IntersectClipRect(target, area.left, area.top, area.right, area.bottom);
        if (board) {
            // The same corner serves as target and source position, so the picture stays aligned
            // with the rest of the page.
            if (const BackgroundPicture* picture = m_player.Picture())
                picture->Draw(target, area.left, area.top, Width(area), Height(area), area.left, area.top);
            else
                FillSolid(target, area, m_player.PageColour());
        } else {
            // Fully transparent again: the overlay's rows are bottom-up.
            const int left = std::max<int>(0, area.left);
            const int right = std::min<int>(m_overlaySize.cx, area.right);
            const int top = std::max<int>(0, area.top);
            const int bottom = std::min<int>(m_overlaySize.cy, area.bottom);
            // The left and right test covers an area wholly beside the overlay, where std::fill
            // would otherwise get its ends in the wrong order.
            for (int y = top; y < bottom && left < right; ++y) {
                // Page row 0 is the last row in memory: in an overlay 600 high, y = 0 maps to row
                // 599 and y = 599 to row 0.
                DWORD* row =
                    m_overlayPixels + static_cast<std::size_t>(m_overlaySize.cy - 1 - y) * m_overlaySize.cx;
                std::fill(row + left, row + right, DWORD{0});
            }
            ::GdiFlush();
        }
        // Turned on after the clearing and kept until the elements are drawn. Board ink is drawn
        // in whatever mode is set.
        std::optional<OverlayInkMode> ink;
        if (!board)
            ink.emplace();
        for (const RefPtr<IDrawElem>& element : redrawn)
            element->Draw(this);
        ::SelectClipRgn(target, nullptr);
        m_drawDc = nullptr;
        m_originInWindow = true;
    }
    if (!preroll)
        InvalidateImageRect(area);
}

void CReplayCanvas::MovePointer(bool show)
{
    HidePointer();
    if (show)
        ShowPointer();
}

// Starts a board page of the background picture's size or, without a picture, of the client's size
// in the page colour. A failed image throws before the extents are updated.
void CReplayCanvas::ResetBoardPage(bool preroll)
{
    if (const BackgroundPicture* picture = m_player.Picture()) {
        m_imageRect = RECT{0, 0, picture->GetWidth(), picture->GetHeight()};
        NewBoardImage(m_imageRect, RGB(255, 255, 255));
        picture->Draw(m_boardImage.GetDC(), 0, 0, picture->GetWidth(), picture->GetHeight(), 0, 0);
    } else {
        m_imageRect = m_clientRect;
        NewBoardImage(m_imageRect, m_player.PageColour());
    }
    // The order matters: the scroll bars are worked out from the extents this call sets.
    UpdateImageSize();
    UpdateScrollBars();
    if (!preroll)
        ::InvalidateRect(Handle(), nullptr, FALSE);
}

void CReplayCanvas::ResetWindowPage()
{
    // The rectangle recorded when the overlay was last made has priority; the current client area
    // serves while the window has not been shown yet.
    m_imageRect = ::IsRectEmpty(&m_shownClientRect) ? m_clientRect : m_shownClientRect;
    UpdateImageSize();
    UpdateScrollBars();
    NewBoardImage(m_imageRect, RGB(255, 255, 255));
    // The framebuffer window lays itself out for the client area again.
    ::SendMessageW(Handle(), kWmDisplayLayout, 0, 0);
}

// --- IDrawCanvas ----------------------------------------------------------

const char* CReplayCanvas::GetName() const
{
    // The condition groups as a whole: either the flag or board mode selects the board name.
    return m_drawAsBoard || m_player.BoardMode() ? "replaycanvas_b" : "replaycanvas";
}

void CReplayCanvas::Show(int nCmdShow)
{
    if (IsWindow())
        ::ShowWindow(Handle(), nCmdShow);
}

void CReplayCanvas::Move(int x, int y, int width, int height)
{
    RECT current;
    ::GetWindowRect(Handle(), &current);
    const RECT wanted{x, y, x + width, y + height};
    // Nothing is called when the rectangle is unchanged, which avoids a needless repaint.
    if (!::EqualRect(&current, &wanted))
        ::MoveWindow(Handle(), x, y, width, height, TRUE);
}

void CReplayCanvas::SetPen(IDrawPen* pen)
{
    // The canvas draws with the recorded pens; a lent one is not kept.
    (void)pen;
}

// Ignored, like the pen lent to SetPen.
void CReplayCanvas::SetTool(IDrawTool* tool)
{
    (void)tool;
}

// While an element or a bitmap stroke is being drawn this is the chosen target; at other times it
// is the window's DC, which is null before creation and after WM_DESTROY.
HDC CReplayCanvas::GetDrawDC()
{
    return m_drawDc ? m_drawDc : m_windowDc;
}

HDC CReplayCanvas::GetDrawDC2()
{
    return GetDrawDC();
}

// The argument goes both ways: it comes in as an image point and leaves as the matching window
// point. While drawing into a bitmap the input is ignored and the answer is 0, 0.
void CReplayCanvas::GetOrigin(POINT& origin)
{
    origin = m_originInWindow ? ImageToWindow(origin.x, origin.y) : POINT{0, 0};
}

void CReplayCanvas::Refresh(const RECT*)
{
    ::InvalidateRect(Handle(), nullptr, FALSE);
}

// Always an empty reference: the elements belong to the player, and this canvas has no page object
// to give.
RefPtr<BoardPage> CReplayCanvas::GetPage()
{
    return {};
}

void CReplayCanvas::SetBlendColor(COLORREF colour)
{
    tamo::hook::SetPixelBlendColor(colour);
}

}  // namespace morvu

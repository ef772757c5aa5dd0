#include "board/canvas/WindowCanvas.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "uikit/tablet/TabletInput.h"
#include "uikit/ui/CLayeredWindowLib.h"
#include "board/canvas/CanvasIds.h"
#include "board/canvas/PointerMessages.h"
#include "board/elements/IDrawElem.h"
#include "board/model/BoardEventWriter.h"
#include "board/pens/PenPressure.h"
#include "platform/hook/PixelHooks.h"

using tamo::ui::Message;

namespace {

const CLayeredWindowLib& LayeredLib()
{
    static const CLayeredWindowLib lib;
    return lib;
}

bool Intersects(const RECT& a, const RECT& b)
{
    RECT both{};
    return IntersectRect(&both, &a, &b) != FALSE;
}

}  // namespace

CWindowCanvas::CWindowCanvas()
    : WindowImpl({L"TamoWindowCanvas", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                  reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))})
{
    auto& map = Messages();
    map.OnMessage(WM_CREATE, [this](Message&) { return OnCreate(); });
    map.OnMessage(WM_DESTROY, [this](Message&) {
        OnDestroy();
        return 0;
    });
    map.OnMessage(WM_MOVE, [this](Message& m) {
        if (m_input.IsWindow())
            ::SetWindowPos(m_input.Handle(), nullptr, static_cast<int16_t>(LOWORD(m.lParam)),
                           static_cast<int16_t>(HIWORD(m.lParam)), 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        return 0;
    });
    map.OnMessage(WM_SIZE, [this](Message& m) {
        OnSize(LOWORD(m.lParam), HIWORD(m.lParam));
        return 0;
    });
    map.OnMessage(WM_CLOSE, [this](Message&) {
        DestroyWindow();
        return 0;
    });
    map.OnMessage(WM_ACTIVATE, [](Message&) { return 0; });
    map.OnMessage(WM_ERASEBKGND, [](Message&) { return 1; });
    map.OnMessage(WM_SHOWWINDOW, [this](Message& m) {
        OnShowWindow(m.wParam != 0);
        return 0;
    });
    for (UINT pointer : kPointerMessages)
        map.OnMessage(pointer, [this](Message& m) { return OnMouseMessage(m.id, m.wParam, m.lParam); });
}

CWindowCanvas::~CWindowCanvas()
{
    if (IsWindow())
        DestroyWindow();
    ReleaseSurface();
}

HWND CWindowCanvas::CreateCanvas(HWND owner)
{
    return Create(owner, RECT{0, 0, 0, 0}, L"", WS_POPUP | WS_CLIPSIBLINGS,
                  WS_EX_TOPMOST | WS_EX_TRANSPARENT);
}

LRESULT CWindowCanvas::OnCreate()
{
    m_input.CreateInput(Handle());
    CLayeredWindowLib::AddLayeredStyle(Handle());
    LayeredLib().SetLayeredWindowAttributes(Handle(), 0, 0, LWA_ALPHA);
    return 1;
}

void CWindowCanvas::OnDestroy()
{
    SetTabletPacketHandler({});
    StopTimer(kAnnotationResetTimer);
    StopTimer(kLeaveTimer);
    m_tracking = false;
    // The tiles' windows end with the canvas window that owns them.
    m_tiles.clear();
    m_tileRects.clear();
}

void CWindowCanvas::ReleaseSurface()
{
    if (m_memoryDc) {
        // Nothing may draw into the buffer through the pixel hooks once it
        // is gone.
        tamo::hook::ClearPixelTarget(m_memoryDc);
        if (m_memoryDcBitmap)
            SelectObject(m_memoryDc, m_memoryDcBitmap);
        DeleteDC(m_memoryDc);
    }
    if (m_surface)
        DeleteObject(m_surface);
    if (m_screenDc)
        ReleaseDC(nullptr, m_screenDc);
    m_memoryDc = nullptr;
    m_memoryDcBitmap = nullptr;
    m_surface = nullptr;
    m_screenDc = nullptr;
    m_pixels = nullptr;
}

void CWindowCanvas::Show(int nCmdShow)
{
    if (IsWindow())
        ShowWindow(nCmdShow);
}

void CWindowCanvas::Move(int x, int y, int width, int height)
{
    RECT current{};
    ::GetWindowRect(Handle(), &current);
    if (current.left == x && current.top == y && current.right == x + width && current.bottom == y + height)
        return;
    ::MoveWindow(Handle(), x, y, width, height, TRUE);
}

void CWindowCanvas::UpdateInputWindow()
{
    if (!m_input.IsWindow())
        return;
    const bool inking = m_shown && m_pen && m_pen->IsInking();
    m_input.ShowWindow(inking ? SW_SHOW : SW_HIDE);
}

void CWindowCanvas::SetPen(IDrawPen* pen)
{
    m_pen = RefPtr<IDrawPen>(pen);
    UpdateInputWindow();
    // The pens paint coverage on this canvas themselves and the pixel hooks
    // blend this colour in; the pen keeps its own colour, which Board mode
    // shares.
    if (m_pen)
        SetBlendColor(m_pen->GetColor());
    if (m_tool)
        m_tool->SetPen(pen);
    TakeOffPendingInk();
}

void CWindowCanvas::SetPenColor(COLORREF color)
{
    if (m_pen)
        m_pen->SetColor(color);
}

void CWindowCanvas::SetPenWidth(int width)
{
    if (m_pen)
        m_pen->SetWidth(width);
}

void CWindowCanvas::SetTool(IDrawTool* tool)
{
    if (m_tool)
        m_tool->Reset();
    TakeOffPendingInk();
    m_tool = RefPtr<IDrawTool>(tool);
    if (m_tool && m_pen)
        m_tool->SetPen(m_pen.Get());
}

void CWindowCanvas::SetBlendColor(COLORREF color)
{
    tamo::hook::SetPixelBlendColor(color);
}

void CWindowCanvas::OnSize(int width, int height)
{
    if (m_input.IsWindow())
        ::SetWindowPos(m_input.Handle(), nullptr, 0, 0, width, height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    if (width == 0 || height == 0)
        return;
    ::GetWindowRect(Handle(), &m_windowRect);
    BuildSurface(m_windowRect);
}

void CWindowCanvas::BuildSurface(const RECT& windowRect)
{
    ReleaseSurface();
    m_screenDc = GetDC(nullptr);
    m_memoryDc = CreateCompatibleDC(m_screenDc);

    const int width = windowRect.right - windowRect.left;
    const int height = windowRect.bottom - windowRect.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
    void* bits = nullptr;
    m_surface = CreateDIBSection(m_memoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_pixels = static_cast<uint32_t*>(bits);
    if (m_surface)
        m_memoryDcBitmap = SelectObject(m_memoryDc, m_surface);

    // A new grid replaces the old one: tiles left from an earlier size would
    // stay on screen with stale ink and be presented twice. A tile's window
    // is made only once ink reaches it: a screen holds a hundred places or
    // more, and each window costs the window system round trips to make,
    // show and hide.
    m_tiles.clear();
    m_tileRects.clear();
    for (LONG y = windowRect.top; y < windowRect.bottom; y += AlphaTileWindow::kMaxSide) {
        for (LONG x = windowRect.left; x < windowRect.right; x += AlphaTileWindow::kMaxSide) {
            m_tileRects.push_back({x, y, std::min<LONG>(x + AlphaTileWindow::kMaxSide, windowRect.right),
                                   std::min<LONG>(y + AlphaTileWindow::kMaxSide, windowRect.bottom)});
        }
    }
    m_tiles.resize(m_tileRects.size());
    // The old buffer is gone: a shown canvas points the redirection at the
    // new one at once.
    if (m_shown && m_pixels) {
        const SIZE size{width, height};
        tamo::hook::SetPixelTarget(m_memoryDc, &size, reinterpret_cast<DWORD*>(m_pixels));
    }
    Present(windowRect);
}

void CWindowCanvas::Present(const RECT& rect)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top || !m_memoryDc)
        return;
    GdiFlush();
    for (size_t i = 0; i < m_tileRects.size(); ++i) {
        const RECT& tileRect = m_tileRects[i];
        if (!Intersects(tileRect, rect))
            continue;
        // No window yet and nothing to show: it stays unmade.
        const bool ink = TileShowsInk(tileRect);
        if (!m_tiles[i] && !ink)
            continue;
        if (!m_tiles[i]) {
            // Made hidden: a window made visible would take the activation.
            auto tile = std::make_unique<AlphaTileWindow>();
            if (!tile->CreateTile(Handle(), tileRect, false))
                continue;
            m_tiles[i] = std::move(tile);
        }
        const bool visible = ::IsWindowVisible(m_tiles[i]->Handle()) != FALSE;
        // Shown on a shown canvas before it gets its pixels: the pixels of
        // a window not yet on the screen may be lost.
        if (m_shown && ink && !visible)
            ShowTile(i, true);
        PresentTile(i);
        // A tile whose ink is all gone (erased, undone) is hidden as well:
        // under Wine a layered window's new pixels now and then never reach
        // the screen, and the old ink would stay over the desktop.
        if (m_shown && !ink && visible)
            ShowTile(i, false);
    }
}

void CWindowCanvas::PresentTile(size_t index)
{
    const RECT& tileRect = m_tileRects[index];
    POINT corner{tileRect.left, tileRect.top};
    SIZE size{tileRect.right - tileRect.left, tileRect.bottom - tileRect.top};
    POINT source = corner;
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    LayeredLib().UpdateLayeredWindow(m_tiles[index]->Handle(), m_screenDc, &corner, &size, m_memoryDc,
                                     &source, 0, &blend, ULW_ALPHA);
    ++m_tilePresents;
}

void CWindowCanvas::Refresh(const RECT* rect)
{
    if (!IsWindow())
        return;
    if (rect) {
        if (m_page && m_surface) {
            const HitRegion region{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2,
                                   (rect->right - rect->left) / 2, (rect->bottom - rect->top) / 2};
            m_page->DrawAround(this, region);
        }
        Present(*rect);
        return;
    }
    if (m_pixels) {
        GdiFlush();
        std::memset(m_pixels, 0,
                    static_cast<size_t>(SurfaceWidth()) * static_cast<size_t>(SurfaceHeight()) * 4);
    }
    if (m_page && m_surface)
        m_page->Draw(this);
    Present(m_windowRect);
}

void CWindowCanvas::NotifyChanged(PageResetReason reason)
{
    if (!HasCurrentRecorder() || !m_page)
        return;
    IBoardEventWriter& recorder = CurrentRecorder();
    recorder.WritePageReset(
        &m_page->Elements(), ResetPageKind::Window, 0, 0, 1, nullptr, nullptr,
        reason == PageResetReason::RecordingStarted ? ViewResend::Skip : ViewResend::First);
    recorder.FlushEvents();
}

void CWindowCanvas::OnShowWindow(bool shown)
{
    m_shown = shown;
    if (shown) {
        SetTabletPacketHandler(
            [this](uint32_t position, uint32_t state) { OnTabletPacket(position, state); });
        StartTimer(kAnnotationResetTimer, static_cast<UINT>(std::max(m_resetIntervalMs, 1)),
                   [this] { OnResetTimer(); });
    } else {
        StopTimer(kAnnotationResetTimer);
        StopTimer(kLeaveTimer);
        m_tracking = false;
    }
    UpdateInputWindow();
    ShowTiles(shown);
    if (shown && m_pixels) {
        const SIZE size{SurfaceWidth(), SurfaceHeight()};
        tamo::hook::SetPixelTarget(m_memoryDc, &size, reinterpret_cast<DWORD*>(m_pixels));
    }
}

bool CWindowCanvas::TileShowsInk(const RECT& tileRect) const
{
    RECT area{};
    if (!m_pixels || !IntersectRect(&area, &tileRect, &m_windowRect))
        return false;
    const int width = SurfaceWidth();
    const int height = SurfaceHeight();
    for (LONG y = area.top; y < area.bottom; ++y) {
        // The surface's rows run bottom up.
        const uint32_t* row = m_pixels + static_cast<size_t>(height - 1 - (y - m_windowRect.top)) * width;
        for (LONG x = area.left; x < area.right; ++x) {
            if (row[x - m_windowRect.left] >> 24)
                return true;
        }
    }
    return false;
}

void CWindowCanvas::ShowTile(size_t index, bool shown)
{
    ::SetWindowPos(m_tiles[index]->Handle(), nullptr, 0, 0, 0, 0, TileFlags(shown));
}

UINT CWindowCanvas::TileFlags(bool shown)
{
    return SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER |
           (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
}

void CWindowCanvas::ShowTiles(bool shown)
{
    // Shown, only the tiles with ink come up: the rest would show nothing.
    // Hidden, the tiles that show ink go first, and the board that comes up
    // under them no longer waits for the ink to go.
    std::vector<size_t> order;
    std::vector<size_t> blank;
    for (size_t i = 0; i < m_tileRects.size(); ++i) {
        const bool ink = TileShowsInk(m_tileRects[i]);
        if (shown) {
            // Ink drawn while the canvas was hidden may have no window yet;
            // presenting makes and shows it.
            if (ink && !m_tiles[i])
                Present(m_tileRects[i]);
            else if (ink && !::IsWindowVisible(m_tiles[i]->Handle()))
                order.push_back(i);
        } else if (m_tiles[i] && ::IsWindowVisible(m_tiles[i]->Handle())) {
            (ink ? order : blank).push_back(i);
        }
    }
    order.insert(order.end(), blank.begin(), blank.end());
    if (order.empty())
        return;
    // One batch for them all: a window at a time costs the window system a
    // round trip each.
    const UINT flags = TileFlags(shown);
    HDWP batch = BeginDeferWindowPos(static_cast<int>(order.size()));
    for (size_t i : order) {
        if (batch)
            batch = DeferWindowPos(batch, m_tiles[i]->Handle(), nullptr, 0, 0, 0, 0, flags);
    }
    if (!batch || !EndDeferWindowPos(batch)) {
        for (size_t i : order)
            ShowTile(i, shown);
    }
    // Pixels given while a tile was off the screen may be lost.
    if (shown) {
        GdiFlush();
        for (size_t i : order)
            PresentTile(i);
    }
}

void CWindowCanvas::OnResetTimer()
{
    if (!HasCurrentRecorder() || !m_page)
        return;
    IBoardEventWriter& recorder = CurrentRecorder();
    recorder.WritePageReset(&m_page->Elements(), ResetPageKind::Window, 0, 0, 0, nullptr, nullptr,
                            ViewResend::Skip);
    recorder.FlushEvents();
    recorder.MakeKeyPoint();
}

void CWindowCanvas::OnLeaveTimer()
{
    POINT cursor{};
    if (GetCursorPos(&cursor) && !PtInRect(&m_windowRect, cursor))
        SendMessage(WM_MOUSELEAVE);
}

LRESULT CWindowCanvas::OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (IsIconic(Handle()))
        return 0;
    const int32_t x = LOWORD(lParam);
    const int32_t y = HIWORD(lParam);
    int32_t tabletX = 0;
    int32_t tabletY = 0;
    int32_t pressure = 0;
    if (!GetTabletPoint(tabletX, tabletY, pressure))
        pressure = FullPenPressure();
    DispatchMouse(msg, static_cast<int32_t>(wParam), BoardPoint{x, y, pressure});
    return 0;
}

void CWindowCanvas::OnTabletPacket(uint32_t position, uint32_t state)
{
    if (IsIconic(Handle()))
        return;
    const int32_t buttons = HIWORD(state);
    if (buttons > static_cast<int32_t>(kTabletButtonMaskMax))
        return;
    UINT msg = WM_MOUSEMOVE;
    if (buttons != m_tabletButtons)
        msg = m_tabletButtons == 0 ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    const POINT screen{LOWORD(position), HIWORD(position)};
    // Packets count only while the input window catches the pointer.
    if (!PtInRect(&m_windowRect, screen) || WindowFromPoint(screen) != m_input.Handle())
        return;
    DispatchMouse(msg, buttons & 1, BoardPoint{screen.x, screen.y, static_cast<int32_t>(LOWORD(state))});
    m_tabletButtons = buttons;
    DropPendingPointerMessages();
}

void CWindowCanvas::Notify(WPARAM what) const
{
    if (m_notifyWindow)
        ::SendMessageW(m_notifyWindow, kCanvasNotifyMessage, what, 0);
}

void CWindowCanvas::DispatchMouse(UINT msg, int32_t keys, const BoardPoint& point)
{
    ToolEventKind kind = ToolEventKind::Move;
    switch (msg) {
        case WM_MOUSEMOVE:
            if (!m_tracking) {
                StartTimer(kLeaveTimer, kLeaveTimerMs, [this] { OnLeaveTimer(); });
                m_tracking = true;
            }
            Notify(kCanvasPointerActive);
            kind = ToolEventKind::Move;
            break;
        case WM_LBUTTONDOWN:
            SetCapture(Handle());
            Notify(kCanvasPointerActive);
            kind = ToolEventKind::ButtonDown;
            break;
        case WM_LBUTTONUP:
            ReleaseCapture();
            kind = ToolEventKind::ButtonUp;
            break;
        case WM_RBUTTONDOWN:
            if (m_tool) {
                RECT ignored{};
                m_tool->OnMouse(this, ToolEvent{ToolEventKind::Cancel, point, keys}, ignored);
                m_tool->Reset();
                TakeOffPendingInk();
            }
            Notify(kCanvasRightButton);
            return;
        case WM_RBUTTONDBLCLK:
            Notify(kCanvasRightButton);
            return;
        case WM_MOUSELEAVE:
            StopTimer(kLeaveTimer);
            m_tracking = false;
            kind = ToolEventKind::Cancel;
            break;
        default:
            return;
    }
    if (!m_tool)
        return;
    RECT dirty{0, 0, 0, 0};
    const RefPtr<IDrawElem> element = m_tool->OnMouse(this, ToolEvent{kind, point, keys}, dirty);
    IBoardEventWriter& recorder = CurrentRecorder();
    // The tiles show the change (only the pixels the pen painted when it
    // can tell), the held-back ink painted now and no longer the one painted
    // for the last event, in one presentation: each tile costs the window
    // system a round trip.
    RECT painted{};
    RECT shown{};
    UnionRect(&shown, m_tool->TakePaintedArea(painted) ? &painted : &dirty, &m_pendingShown);
    m_pendingShown = RECT{};
    if (element && m_page) {
        const bool erasing = std::string_view(m_tool->GetName()) == "erase";
        // Handwriting is already on the surface, stroke by stroke.
        if (!erasing && std::string_view(element->GetName()) != "handwrite")
            element->Draw(this);
        m_page->AddElement(element);
        Present(shown);
        recorder.WriteElementAdded(element);
    } else {
        const RECT pending = PaintPendingInk();
        UnionRect(&shown, &shown, &pending);
        Present(shown);
        RestoreUnderPendingInk(pending);
        m_pendingShown = pending;
    }
    recorder.FlushEvents();
}

RECT CWindowCanvas::PaintPendingInk()
{
    RECT area{};
    if (!m_tool || !m_pixels)
        return area;
    const RECT surface{0, 0, SurfaceWidth(), SurfaceHeight()};
    area = m_tool->PendingArea(this);
    if (!IntersectRect(&area, &area, &surface))
        return RECT{};
    const size_t width = static_cast<size_t>(area.right - area.left);
    const size_t stride = static_cast<size_t>(SurfaceWidth());
    m_pendingCopy.resize(width * static_cast<size_t>(area.bottom - area.top));
    GdiFlush();
    // Bottom-up rows.
    for (LONG y = area.top; y < area.bottom; ++y) {
        const uint32_t* row = m_pixels + static_cast<size_t>(SurfaceHeight() - 1 - y) * stride;
        std::memcpy(&m_pendingCopy[static_cast<size_t>(y - area.top) * width], row + area.left, width * 4);
    }
    m_tool->DrawPending(this);
    return area;
}

void CWindowCanvas::TakeOffPendingInk()
{
    // The surface never kept the held-back ink: the tiles show it no more.
    Present(m_pendingShown);
    m_pendingShown = RECT{};
}

void CWindowCanvas::RestoreUnderPendingInk(const RECT& area)
{
    if (area.right <= area.left || area.bottom <= area.top || !m_pixels)
        return;
    const size_t width = static_cast<size_t>(area.right - area.left);
    const size_t stride = static_cast<size_t>(SurfaceWidth());
    GdiFlush();
    for (LONG y = area.top; y < area.bottom; ++y) {
        uint32_t* row = m_pixels + static_cast<size_t>(SurfaceHeight() - 1 - y) * stride;
        std::memcpy(row + area.left, &m_pendingCopy[static_cast<size_t>(y - area.top) * width], width * 4);
    }
}

#pragma once
// The canvas of Window mode: ink over the live desktop. The ink lives in one
// 32-bit surface of the canvas's size; a grid of layered tiles shows it with
// per-pixel alpha (alpha 0 shows the desktop) and lets the mouse through, a
// tile's window made once ink first reaches it. An input window catches the
// mouse only while a pen that leaves ink is chosen. The canvas window itself
// is layered and fully transparent. User-interface thread only.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "board/canvas/AlphaTileWindow.h"
#include "board/canvas/IDrawCanvas.h"
#include "board/canvas/MouseMsgWindow.h"
#include "board/model/BoardPage.h"
#include "board/pens/IDrawPen.h"
#include "board/tools/IDrawTool.h"
#include "platform/ui/WindowImpl.h"

class CWindowCanvas : public tamo::ui::WindowImpl, public IDrawCanvas {
public:
    static constexpr int32_t kDefaultResetIntervalMs = 20000;

    CWindowCanvas();
    ~CWindowCanvas() override;
    CWindowCanvas(const CWindowCanvas&) = delete;
    CWindowCanvas& operator=(const CWindowCanvas&) = delete;

    // The hidden canvas window, owned by `owner`; Move gives it its surface.
    HWND CreateCanvas(HWND owner);

    const char* GetName() const override { return "windowcanvas"; }
    void Show(int nCmdShow) override;
    void Move(int x, int y, int width, int height) override;
    void SetPen(IDrawPen* pen) override;
    void SetPenColor(COLORREF color) override;
    void SetPenWidth(int width) override;
    void SetTool(IDrawTool* tool) override;
    HWND GetHwnd() override { return Handle(); }
    HDC GetDrawDC() override { return m_memoryDc; }
    HDC GetDrawDC2() override { return m_memoryDc; }
    void GetOrigin(POINT&) override {}
    void Refresh(const RECT* rect) override;
    void NotifyChanged(PageResetReason reason) override;
    RefPtr<BoardPage> GetPage() override { return m_page; }
    void SetBlendColor(COLORREF color) override;

    // The document's window page, with a fully transparent background.
    void SetPage(RefPtr<BoardPage> page) { m_page = std::move(page); }
    void SetNotifyWindow(HWND window) { m_notifyWindow = window; }
    // How often a recording gets the full window page (the settings' value).
    void SetResetIntervalMs(int32_t intervalMs) { m_resetIntervalMs = intervalMs; }

    // Shows the surface's rectangle: every tile it touches is updated whole,
    // except a tile that never held ink, which gets no window until it does.
    void Present(const RECT& rect);

    // The tablet handler installed while the canvas is shown.
    void OnTabletPacket(uint32_t position, uint32_t state);

    // For tests and the benchmark: the tile places, the surface's pixels (0xAARRGGBB,
    // bottom row first) and how many tile updates were sent so far.
    // A place's window is null until ink reaches it.
    size_t TileCount() const { return m_tileRects.size(); }
    const RECT& TileRect(size_t index) const { return m_tileRects[index]; }
    const AlphaTileWindow* Tile(size_t index) const { return m_tiles[index].get(); }
    const uint32_t* Pixels() const { return m_pixels; }
    HWND InputWindow() const { return m_input.Handle(); }
    uint64_t TilePresentCount() const { return m_tilePresents; }

private:
    LRESULT OnCreate();
    void OnDestroy();
    void OnSize(int width, int height);
    void OnShowWindow(bool shown);
    void ShowTiles(bool shown);
    void ShowTile(size_t index, bool shown);
    static UINT TileFlags(bool shown);
    // Some pixel of the surface under the tile is not fully transparent.
    bool TileShowsInk(const RECT& tileRect) const;
    // Updates the tile's window with its part of the surface.
    void PresentTile(size_t index);
    void BuildSurface(const RECT& windowRect);
    void ReleaseSurface();
    void UpdateInputWindow();
    LRESULT OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void DispatchMouse(UINT msg, int32_t keys, const BoardPoint& point);
    void OnLeaveTimer();
    void OnResetTimer();
    void Notify(WPARAM what) const;
    // Paints the ink the pen holds back into the surface and gives the area;
    // RestoreUnderPendingInk puts the surface's pixels there back, and
    // TakeOffPendingInk shows the tiles without it.
    RECT PaintPendingInk();
    void RestoreUnderPendingInk(const RECT& area);
    void TakeOffPendingInk();
    int SurfaceWidth() const { return m_windowRect.right - m_windowRect.left; }
    int SurfaceHeight() const { return m_windowRect.bottom - m_windowRect.top; }

    bool m_shown = false;
    bool m_tracking = false;
    RefPtr<BoardPage> m_page;
    MouseMsgWindow m_input;
    RefPtr<IDrawTool> m_tool;
    RefPtr<IDrawPen> m_pen;
    HDC m_screenDc = nullptr;
    HDC m_memoryDc = nullptr;
    HBITMAP m_surface = nullptr;
    HGDIOBJ m_memoryDcBitmap = nullptr;
    RECT m_windowRect{};
    uint32_t* m_pixels = nullptr;
    // The grid of tile places over the canvas, and each place's window once
    // ink has reached it.
    std::vector<RECT> m_tileRects;
    std::vector<std::unique_ptr<AlphaTileWindow>> m_tiles;
    int32_t m_tabletButtons = 0;
    HWND m_notifyWindow = nullptr;
    int32_t m_resetIntervalMs = kDefaultResetIntervalMs;
    uint64_t m_tilePresents = 0;
    // The surface's pixels under the held-back ink while it is painted, and
    // the area the tiles still show it in.
    std::vector<uint32_t> m_pendingCopy;
    RECT m_pendingShown{};
};

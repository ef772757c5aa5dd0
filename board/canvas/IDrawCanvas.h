#pragma once

#include "board/common/Geometry.h"
#include "log/RefCounted.h"

#ifndef _WIN32
// The host build only passes canvases through (elements, pens); the handles
// stay opaque there.
struct HDC__;
struct HWND__;
using HDC = HDC__*;
using HWND = HWND__*;
#endif

class BoardPage;
class IDrawPen;
class IDrawTool;

// Why a canvas is told that its page changed (IDrawCanvas::NotifyChanged).
enum class PageResetReason {
    // The shown page was replaced or reset.
    PageChanged = 1,
    // A recording has just begun writing: the reset opens its board events.
    RecordingStarted = 2,
};

// A surface that board content is drawn on: the board, the annotation layer
// over the desktop, a memory bitmap, a printer page, a thumbnail, the replay.
// It names the device context to draw into, where the page origin lies in it
// and what kind of surface it is (GetName), which pens and tools compare with.
//
// Canvases belong to whoever makes them and carry no reference count. Pens
// and tools are lent to them: a canvas that keeps one takes its own
// reference; one that does not keeps nothing, so the counts stay as they were.
// User-interface thread only.
//
// The order of the operations is the order of the table of virtual operations
// that every canvas shares; keep it.
class IDrawCanvas {
public:
    virtual ~IDrawCanvas() = default;

    // "boardcanvas", "windowcanvas", "memcanvas", "printercanvas",
    // "previewitemwndcanvas", or a replay canvas's own name.
    virtual const char* GetName() const = 0;

    // ShowWindow on the canvas window, when there is one.
    virtual void Show(int nCmdShow) = 0;
    // MoveWindow with repaint, unless the window rectangle is already that one.
    virtual void Move(int x, int y, int width, int height) = 0;

    // The main dialog's current pen, passed on to the current tool.
    virtual void SetPen(IDrawPen* pen) = 0;
    virtual void SetPenColor(COLORREF color) = 0;
    virtual void SetPenWidth(int width) = 0;
    // Makes the tool current.
    virtual void SetTool(IDrawTool* tool) = 0;

    // The window that shows the canvas; null for surfaces without one.
    virtual HWND GetHwnd() = 0;
    // The device context that holds the content: pages, elements and pens
    // draw into it.
    virtual HDC GetDrawDC() = 0;
    // The device context for transient drawing such as rubber bands.
    virtual HDC GetDrawDC2() = 0;
    // The caller passes (0, 0); the canvas moves it to the page origin in the
    // GetDrawDC2 surface, or leaves it where page and surface coincide.
    virtual void GetOrigin(POINT& origin) = 0;

    // Redraws a page rectangle of the shown page (all of it when null) and
    // makes it visible.
    virtual void Refresh(const RECT* rect) = 0;
    // The shown page was replaced or reset: canvases that show a page on
    // screen write a page-reset board event for it.
    virtual void NotifyChanged(PageResetReason reason) { (void)reason; }
    // The page the canvas shows; empty when it shows none.
    virtual RefPtr<BoardPage> GetPage() = 0;
    // The colour that redirected pixel writes on this surface blend towards.
    virtual void SetBlendColor(COLORREF color) { (void)color; }
};

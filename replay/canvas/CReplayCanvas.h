#pragma once
// The window a recording is replayed on. The framebuffer window below it
// shows the recorded screen (the renderer filter decodes into it through
// IAvDisplay); on top, the board is redrawn from the recorded board events
// with the board's own elements and pens, which draw on this canvas as on
// the live board. Board mode shows the canvas's board image (1:1, or twice
// enlarged in zoom, centred or with scroll bars); Window mode shows the
// framebuffer with a transparent overlay of the elements blended over it.
//
// Threads: OnData and OnSampleRendered come from DirectShow's streaming
// thread. Each board-event sample is copied into a queue the canvas owns
// and a message without payload wakes the window's thread to play it (in
// order, never waiting); the window work of a rendered sample is posted as
// well, so that every board and window state is touched on the window's
// thread only. Any process can post those messages, so they carry nothing
// the window's thread would trust. The replay dialog owns the canvas and tears
// the graph down before it destroys it.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "board/canvas/IDrawCanvas.h"
#include "board/canvas/OffscreenDC.h"
#include "filters/skylet/IAvDataSink.h"
#include "platform/ui/MessageMap.h"
#include "remote/display/CAvDispWin.h"
#include "replay/player/CBoardEventPlayer.h"

namespace morvu {

class CReplayCanvas : public CAvDispWin, public IDrawCanvas, public IAvDataSink, private IReplaySurface {
public:
    static constexpr DWORD kStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    static constexpr UINT kSendTimeoutMs = 1500;
    // Board-event samples waiting for the window's thread, in bytes; samples
    // beyond it are dropped rather than queued.
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{256} << 20;
    static constexpr int kPointerImageSide = 32;

    CReplayCanvas();
    ~CReplayCanvas() override;

    // Creates the window (class "CAvDispWin", name "ReplayCanvas"), owned by
    // `owner`; view-only, 1:1, without the framebuffer's scroll bars.
    HWND Create(HWND owner);

    // At every open: a fresh board image of the client area in the page
    // colour of the settings, no stroke in progress, no pointer, no sample
    // of the last file still waiting.
    void ResetScreen();
    // Before every seek, with the graph held: the overlay is cleared, the
    // stroke in progress and its pen forgotten, the pointer hidden until a
    // pointer event shows it, and samples still waiting for the window's
    // thread dropped.
    void PrepareSeek();
    void SetPointerEnabled(bool enabled);
    bool IsPointerEnabled() const { return m_pointerEnabled; }

    bool IsZoomed() const { return m_zoom; }
    POINT ScrollPosition() const { return {m_scrollX, m_scrollY}; }
    const RECT& ImageRect() const { return m_imageRect; }
    const CBoardEventPlayer& Player() const { return m_player; }
    // The board image as drawn so far (null before the first size).
    HBITMAP BoardImage() const { return m_boardImage.GetBitmap(); }
    // Samples dropped because they could not be queued.
    unsigned DroppedSamples() const { return m_droppedSamples; }

    // Image coordinates (doubled in zoom) to and from window coordinates.
    POINT ImageToWindow(int x, int y) const;
    POINT WindowToImage(int x, int y) const;

    // IDrawCanvas.
    const char* GetName() const override;
    void Show(int nCmdShow) override;
    void Move(int x, int y, int width, int height) override;
    void SetPen(IDrawPen* pen) override;
    void SetPenColor(COLORREF) override {}
    void SetPenWidth(int) override {}
    void SetTool(IDrawTool* tool) override;
    HWND GetHwnd() override { return Handle(); }
    HDC GetDrawDC() override;
    HDC GetDrawDC2() override;
    void GetOrigin(POINT& origin) override;
    void Refresh(const RECT* rect) override;
    RefPtr<BoardPage> GetPage() override;
    void SetBlendColor(COLORREF colour) override;

    // IAvDataSink, on the streaming thread.
    void OnData(const void* data, int length, bool preroll) override;
    void OnSampleRendered() override;
    void OnControl(bool) override {}

protected:
    bool ProcessWindowMessage(tamo::ui::Message& message) override;

private:
    // One board-event sample on its way to the window's thread.
    struct QueuedSample {
        std::vector<std::uint8_t> payload;
        bool preroll = false;
        std::uint64_t sequence = 0;
    };

    void MapCanvasMessages();
    void OnCreate(HWND hwnd);
    void OnSize();
    void OnShown();
    void OnPaint();
    void OnScroll(int bar, WPARAM wParam);
    void OnEvents();
    void OnSampleShown();
    void DropQueuedSamples();

    void TakeWindowDc();
    void CreateOverlay();
    void DeleteOverlay();
    void NewBoardImage(const RECT& rect, COLORREF fill);
    void UpdateImageSize();
    void UpdateScrollBars();
    void ScrollTo(int x, int y);
    void InvalidateImageRect(const RECT& rect);
    void ShowPointer();
    void HidePointer();
    POINT PointerWindowPosition() const;

    // IReplaySurface.
    void DrawStrokeSegment(IDrawPen* pen, const HandwriteStroke& segment, const RECT& changed,
                           bool preroll) override;
    void DrawAddedElement(const IDrawElem& element, bool strokePending, bool preroll) override;
    void EndStroke() override;
    void RepaintArea(const RECT& area, const std::vector<RefPtr<IDrawElem>>& redrawn, bool preroll) override;
    void ApplyView(int x, int y, int zoom) override;
    void MovePointer(bool show) override;
    void ResetBoardPage(bool preroll) override;
    void ResetWindowPage() override;

    tamo::ui::MessageMap m_canvasMessages;
    CBoardEventPlayer m_player{*this};
    std::atomic<HWND> m_window{nullptr};
    std::mutex m_queueLock;  // guards the three below
    std::deque<QueuedSample> m_queue;
    std::size_t m_queuedBytes = 0;
    std::uint64_t m_lastSequence = 0;
    std::atomic<unsigned> m_droppedSamples{0};

    HDC m_windowDc = nullptr;
    HDC m_drawDc = nullptr;
    bool m_drawAsBoard = false;  // name the canvas "replaycanvas_b" while set
    OffscreenDC m_boardImage;
    OffscreenDC m_strokeImage;
    bool m_zoom = false;
    bool m_originInWindow = true;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    RECT m_imageRect{};
    int m_scrollX = 0;
    int m_scrollY = 0;
    RECT m_clientRect{};
    RECT m_shownClientRect{};

    HDC m_overlayDc = nullptr;
    HBITMAP m_overlayBitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    DWORD* m_overlayPixels = nullptr;
    SIZE m_overlaySize{};

    bool m_pointerEnabled = true;
    bool m_pointerShown = false;
    POINT m_pointerAt{};  // window position of the shown pointer
    HIMAGELIST m_pointerImages = nullptr;
    OffscreenDC m_pointerBackup;
    RECT m_pointerImageRect{};
};

}  // namespace morvu

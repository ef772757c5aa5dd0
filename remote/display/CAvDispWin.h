#pragma once
// The framebuffer window: a child window that shows the remote framebuffer
// and is the display of an update reader. It keeps the frame in a DIB
// section, paints it 1:1 (centred, or with scroll bars) or stretched to the
// window (by default keeping its aspect, with black bars), passes mouse and
// keys on to the server as RFB events, and puts the server's cut text on
// the clipboard. A view-only window sends nothing and leaves the clipboard
// alone: the recorder's display and the replay canvas are view-only.
//
// Threads: the IAvDisplay calls come from the reader's update thread;
// messages, painting and input run on the window's thread. The display lock
// guards the pixel buffer, the geometry and the pixel-format flags; painting
// holds it while it blits, so the update thread cannot replace the bitmap
// under it. The update thread never waits for the window's thread while it
// holds the lock (layout after a resize is posted). The renderer is guarded
// by a lock of its own, held while input is sent, so that detaching it
// (SetRenderer(null)) waits for input in flight.
//
// The owner detaches the reader (SetRenderer(null) through CAvRenderer::Stop)
// before it destroys the window.

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/WindowImpl.h"
#include "remote/display/DisplayScaling.h"
#include "remote/display/KeyTranslator.h"
#include "remote/display/gdi/PaletteHolder.h"
#include "remote/display/Win32KeyboardLayout.h"
#include "remote/display/IAvDisplay.h"

namespace morvu {

class DIBSectionBuffer;

class CAvDispWin : public tamo::ui::WindowImpl, public IAvDisplay {
public:
    static constexpr const wchar_t* kClassName = L"CAvDispWin";
    static constexpr DWORD kDefaultStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    static constexpr int kLineScrollPixels = 5;
    static constexpr int kPageScrollPixels = 50;
    static constexpr int kWheelNotch = 120;
    static constexpr std::uint8_t kWheelUpButton = 8;
    static constexpr std::uint8_t kWheelDownButton = 16;

    CAvDispWin();
    ~CAvDispWin() override;

    // style 0 means kDefaultStyle. Null when the window cannot be made.
    HWND Create(HWND parent, const RECT& rect, const wchar_t* windowName, DWORD style = 0, DWORD exStyle = 0,
                UINT_PTR id = 0, void* createParam = nullptr);

    void SetViewOnly(bool viewOnly) { m_viewOnly = viewOnly; }
    bool IsViewOnly() const { return m_viewOnly; }
    // Each change recomputes the scaling, lays out the scroll bars and
    // repaints; the same value again does nothing. Window thread only.
    void SetScaleToWindow(bool scaleToWindow);
    void SetNoScrollBars(bool noScrollBars);
    void SetKeepAspect(bool keepAspect);

    // Paints the part rect of the client area into dc; the replay canvas
    // paints through it as well. Takes the display lock.
    void Paint(HDC dc, const RECT& rect);

    // The layout that turns keys into characters; the thread's own by default.
    void SetKeyboardLayout(KeyboardLayout& layout);

    // A copy of the current geometry (for callers that map points).
    DisplayScaling Geometry() const;
    bool HasFocus() const { return m_focus; }

    // IAvDisplay, called on the update thread.
    void SetRenderer(CAvRenderer* renderer) override;
    void OnReady() override;
    void Resize(int width, int height) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void BeginRect(const Rect& rect, int encoding) override;
    void EndRect(const Rect& rect, int encoding) override;
    void FillRect(const Rect& rect, const void* pixel) override;
    void ImageRect(const Rect& rect, const void* pixels) override;
    void CopyRect(const Rect& destination, int sourceX, int sourceY) override;
    bool HoldFrameRows(const Rect& rect, FrameRows* rows) override;
    void ReleaseFrameRows() override;
    void Reset() override;
    const PixelFormat* GetPixelFormat() override;
    int GetBitsPerPixel() override;
    void ServerCutText(const char* text, int length) override;

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    void MapMessages();
    // Under the display lock.
    void ComputeScale();
    void ApplyPixelFormat(const PixelFormat* sessionFormat);
    void InvalidateFramebufferRect(const Rect& rect);
    bool SessionFormat(PixelFormat* out);

    void UpdateScrollBars();
    void OnSize();
    void OnScroll(int bar, WPARAM wParam);
    void ScrollTo(Point position);
    void SetDisplayFlag(bool& flag, bool value);
    LRESULT OnMouse(UINT message, WPARAM wParam, LPARAM lParam);
    void OnKey(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaletteMessage(UINT message, WPARAM wParam);
    void PutOnClipboard(HWND window, const std::string& text);

    // Guards the buffer, the geometry, the dirty rectangle and the flags
    // below that the update thread touches. Re-entrant.
    mutable std::recursive_mutex m_lock;
    std::unique_ptr<DIBSectionBuffer> m_buffer;
    HWND m_window = nullptr;  // this window while it exists, for the update thread
    bool m_bufferReady = false;
    bool m_formatPending = false;
    bool m_formatChanged = false;
    DisplayScaling m_scaling;
    Rect m_dirty;
    RECT m_windowRect{};
    RECT m_clientRect{};
    Point m_lastPointer;

    // Window thread only.
    bool m_noScrollBars = false;
    bool m_scaleToWindow = true;
    bool m_keepAspect = true;
    bool m_inScrollLayout = false;
    std::atomic<bool> m_viewOnly{false};
    std::atomic<bool> m_focus{false};
    PaletteHolder m_palette;

    // Guards the renderer and the key state that sends to it. Re-entrant: a
    // failing send detaches the renderer from within.
    std::recursive_mutex m_rendererLock;
    CAvRenderer* m_renderer = nullptr;
    PixelFormat m_detachedFormat;  // answers GetPixelFormat while no renderer is attached
    Win32KeyboardLayout m_threadLayout;
    KeyTranslator m_keys;
};

}  // namespace morvu

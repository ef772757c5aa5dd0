#pragma once
// The full-screen overlay that cuts a rectangle out of a frozen screenshot
// and pastes it into the background of a board page. First the user drags a
// rectangle over the screenshot; then the page is shown as the board canvas
// shows it and the cut-out follows the mouse until a left click pastes it.
// A right click cancels in either phase and leaves the page alone.
//
// The owner runs a message loop until the end flag it handed to Show is set,
// then reads Changed (and Failure) and destroys the window.
// User-interface thread only.
#include <windows.h>

#include <cstdint>
#include <exception>

#include "app/capture/CaptureGeometry.h"
#include "board/model/BoardPage.h"
#include "log/RefCounted.h"
#include "platform/ui/WindowImpl.h"

class CRegionCaptureWnd : public tamo::ui::WindowImpl {
public:
    static constexpr UINT kPlacingCursorId = 208;
    static constexpr UINT kSelectingCursorId = 209;

    CRegionCaptureWnd();
    ~CRegionCaptureWnd() override;
    CRegionCaptureWnd(const CRegionCaptureWnd&) = delete;
    CRegionCaptureWnd& operator=(const CRegionCaptureWnd&) = delete;

    // Takes a reference to the page and the screenshot (`screenshot` is
    // emptied; a screenshot given before is deleted) and draws the page image.
    void SetPage(BoardPage* page, HBITMAP& screenshot);
    // The board canvas's scroll position, which the page is shown at.
    void SetScrollOffset(int32_t x, int32_t y)
    {
        m_scrollX = x;
        m_scrollY = y;
    }
    // Clears `*endFlag`, shows the window and sets the flag when the overlay
    // has ended; false without a flag.
    bool Show(bool* endFlag);

    // The page got the pasted background.
    bool Changed() const { return m_changed; }
    // What the page refused when given its new background; null otherwise.
    std::exception_ptr Failure() const { return m_failure; }

private:
    void OnCreate();
    void OnPaint();
    void PaintSelecting(HDC dc, const RECT& area);
    void PaintPlacing(HDC dc, const RECT& area);
    void OnLeftButtonDown(POINT at);
    void OnMouseMove(POINT at);
    void OnLeftButtonUp(POINT at);
    void End(bool changed);
    void SetCursorResource(UINT id);
    CaptureRect CutOutAt(POINT at) const;
    POINT Centring() const;

    HDC m_pageDc = nullptr;
    HBITMAP m_pageBitmap = nullptr;
    HGDIOBJ m_pageDcOldBitmap = nullptr;
    int32_t m_pageWidth = 0;
    int32_t m_pageHeight = 0;
    HDC m_screenDc = nullptr;
    HGDIOBJ m_screenDcOldBitmap = nullptr;
    HBITMAP m_screenshot = nullptr;
    int32_t m_screenshotWidth = 0;
    int32_t m_screenshotHeight = 0;
    RefPtr<BoardPage> m_page;
    POINT m_paste = {};
    int32_t m_cutWidth = 0;
    int32_t m_cutHeight = 0;
    POINT m_start = {};
    POINT m_current = {};
    int32_t m_scrollX = 0;
    int32_t m_scrollY = 0;
    bool m_selecting = false;
    bool m_placing = false;
    bool* m_endFlag = nullptr;
    bool m_changed = false;
    std::exception_ptr m_failure;
};

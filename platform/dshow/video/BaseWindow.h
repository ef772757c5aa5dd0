#pragma once
// A window owned by a filter, created on the thread that builds the filter:
// a class registered from GetClassWindowStyles, a device context kept for
// drawing and a memory one for blitting samples, and messages handed to
// OnReceiveMessage.
#include "platform/dshow/DShowApi.h"

class CBaseWindow {
public:
    CBaseWindow() = default;
    virtual ~CBaseWindow();
    CBaseWindow(const CBaseWindow&) = delete;
    CBaseWindow& operator=(const CBaseWindow&) = delete;

    // Creates the window; derived constructors call it once they can answer
    // GetClassWindowStyles.
    HRESULT PrepareWindow();
    // Destroys the window; derived destructors call it while their
    // OnReceiveMessage still exists.
    HRESULT DoneWithWindow();

    HWND GetWindowHWND() const { return m_hwnd; }
    HDC GetWindowHDC() const { return m_hdc; }
    HDC GetMemoryHDC() const { return m_MemoryDC; }

    // The palette the window realises before drawing; null for none.
    HRESULT SetPalette(HPALETTE palette);
    HRESULT UnsetPalette() { return SetPalette(nullptr); }
    HRESULT DoRealisePalette(bool forceBackground = false);

    HRESULT DoShowWindow(LONG showCommand);
    HRESULT DoSetWindowForeground(BOOL focus);
    void PaintWindow(BOOL erase);
    BOOL IsAutoShowEnabled() const { return m_bDoShowWindow; }
    void SetRepaintStatus(BOOL repaint) { m_bDoPostToWindow = repaint; }
    virtual RECT GetDefaultRect() = 0;

    // Class name, class styles, window styles and extended styles.
    virtual LPCTSTR GetClassWindowStyles(DWORD* classStyles, DWORD* windowStyles, DWORD* windowStylesEx) = 0;
    virtual LRESULT OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnSize(LONG width, LONG height);
    virtual BOOL OnClose();

protected:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
    HDC m_hdc = nullptr;
    HDC m_MemoryDC = nullptr;
    HPALETTE m_hPalette = nullptr;
    LONG m_Width = 0;
    LONG m_Height = 0;
    BOOL m_bDoShowWindow = TRUE;
    BOOL m_bDoPostToWindow = TRUE;
    CCritSec m_WindowLock;
};

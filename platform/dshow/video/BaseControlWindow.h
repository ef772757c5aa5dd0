/*
 * Joins the IVideoWindow property calls and the window they concern in one object, so both sides
 * work on the same handle and state. The renderer that derives from it gives its filter and a lock
 * to the constructor and its pin to SetControlWindowPin. Messages come in from the other side: the
 * window procedure of CBaseWindow dispatches them to the OnReceiveMessage override declared here.
 */
#pragma once
// IVideoWindow over a renderer's window: caption, styles, position, owner
// and message drain, visibility, full screen and the cursor. Every call
// fails with VFW_E_NOT_CONNECTED while the renderer's pin is unconnected.
// The IUnknown comes from the object that derives from this one.
#include "platform/dshow/BasePin.h"
#include "platform/dshow/video/BaseWindow.h"

class CBaseFilter;

// Still abstract: GetClassWindowStyles and GetDefaultRect of CBaseWindow, like the IUnknown
// methods, are left for the derived renderer to supply.
class CBaseControlWindow : public IVideoWindow, public CBaseWindow {
public:
    CBaseControlWindow(CBaseFilter* filter, CCritSec* interfaceLock);

    // Stores the bare pointer, with no lock and no AddRef, so the pin must outlive its use here.
    // Until this is called m_pPin is null.
    void SetControlWindowPin(CBasePin* pin) { m_pPin = pin; }
    BOOL CursorHidden() const { return m_bCursorHidden; }
    HWND GetOwnerWindow() const { return m_hwndOwner; }
    // Reached by virtual dispatch from the window procedure, so it runs on the thread that owns
    // the window, while the COM calls below may arrive on others.
    LRESULT OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // IDispatch: no type library; scripts use the vtable.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    // With these stubs a late-bound caller cannot turn a name into a DISPID, so callers have to
    // bind to the interface itself.
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP put_Caption(BSTR caption) override;
    STDMETHODIMP get_Caption(BSTR* caption) override;
    STDMETHODIMP put_WindowStyle(long style) override;
    STDMETHODIMP get_WindowStyle(long* style) override;
    STDMETHODIMP put_WindowStyleEx(long style) override;
    STDMETHODIMP get_WindowStyleEx(long* style) override;
    STDMETHODIMP put_AutoShow(long autoShow) override;
    STDMETHODIMP get_AutoShow(long* autoShow) override;
    STDMETHODIMP put_WindowState(long showCommand) override;
    STDMETHODIMP get_WindowState(long* showCommand) override;
    STDMETHODIMP put_BackgroundPalette(long background) override;
    STDMETHODIMP get_BackgroundPalette(long* background) override;
    STDMETHODIMP put_Visible(long visible) override;
    STDMETHODIMP get_Visible(long* visible) override;
    STDMETHODIMP put_Left(long left) override;
    STDMETHODIMP get_Left(long* left) override;
    STDMETHODIMP put_Width(long width) override;
    STDMETHODIMP get_Width(long* width) override;
    STDMETHODIMP put_Top(long top) override;
    STDMETHODIMP get_Top(long* top) override;
    STDMETHODIMP put_Height(long height) override;
    STDMETHODIMP get_Height(long* height) override;
    // OAHWND is an integer wide enough for a handle, so owner and drain need a cast to and from
    // the HWND members below.
    STDMETHODIMP put_Owner(OAHWND owner) override;
    STDMETHODIMP get_Owner(OAHWND* owner) override;
    STDMETHODIMP put_MessageDrain(OAHWND drain) override;
    STDMETHODIMP get_MessageDrain(OAHWND* drain) override;
    STDMETHODIMP get_BorderColor(long* colour) override;
    STDMETHODIMP put_BorderColor(long colour) override;
    STDMETHODIMP get_FullScreenMode(long* fullScreen) override;
    STDMETHODIMP put_FullScreenMode(long fullScreen) override;
    STDMETHODIMP SetWindowForeground(long focus) override;
    STDMETHODIMP NotifyOwnerMessage(OAHWND hwnd, long message, LONG_PTR wParam, LONG_PTR lParam) override;
    STDMETHODIMP SetWindowPosition(long left, long top, long width, long height) override;
    STDMETHODIMP GetWindowPosition(long* left, long* top, long* width, long* height) override;
    STDMETHODIMP GetMinIdealImageSize(long* width, long* height) override;
    STDMETHODIMP GetMaxIdealImageSize(long* width, long* height) override;
    STDMETHODIMP GetRestorePosition(long* left, long* top, long* width, long* height) override;
    STDMETHODIMP HideCursor(long hide) override;
    STDMETHODIMP IsCursorHidden(long* hidden) override;

protected:
    HRESULT CheckConnected() const;
    // The window's rectangle in its parent's client coordinates, or the screen's.
    RECT WindowRectInParent() const;

    // The filter, lock and pin are plain pointers; nothing in these members keeps them alive.
    CBaseFilter* m_pFilter;
    CCritSec* m_pInterfaceLock;
    CBasePin* m_pPin = nullptr;
    // Null stands for no owner, and GetOwnerWindow hands it out as it is.
    HWND m_hwndOwner = nullptr;
    HWND m_hwndDrain = nullptr;
    COLORREF m_BorderColour = RGB(0, 0, 0);
    // Read through CursorHidden without taking a lock.
    BOOL m_bCursorHidden = FALSE;
    BOOL m_bBackground = FALSE;
};

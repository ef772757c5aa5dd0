#pragma once
// The preview renderer's window: IVideoWindow and IBasicVideo over a popup
// window of class "VideoTextRenderer" that the video preview window takes
// over as a child. Created on the thread that builds the filter.
#include "platform/dshow/Unknown.h"
#include "platform/dshow/video/BaseControlVideo.h"
#include "platform/dshow/video/BaseControlWindow.h"

namespace morvu {

class CGdiVideoRenderer;

class CVideoText : public CUnknown, public CBaseControlWindow, public CBaseControlVideo {
public:
    static constexpr LONG kDefaultWidth = 320;
    static constexpr LONG kDefaultHeight = 240;
    static constexpr const wchar_t* kWindowClass = L"VideoTextRenderer";

    CVideoText(CGdiVideoRenderer* renderer, HRESULT* result);
    ~CVideoText() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    LPCTSTR GetClassWindowStyles(DWORD* classStyles, DWORD* windowStyles, DWORD* windowStylesEx) override;
    RECT GetDefaultRect() override;
    LRESULT OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    HRESULT IsDefaultTargetRect() override;
    HRESULT SetDefaultTargetRect() override;
    HRESULT SetTargetRect(RECT* target) override;
    HRESULT GetTargetRect(RECT* target) override;
    HRESULT IsDefaultSourceRect() override;
    HRESULT SetDefaultSourceRect() override;
    HRESULT SetSourceRect(RECT* source) override;
    HRESULT GetSourceRect(RECT* source) override;
    // E_UNEXPECTED until a frame has arrived.
    HRESULT GetStaticImage(long* bufferSizeBytes, long* image) override;
    VIDEOINFOHEADER* GetVideoFormat() override;

private:
    CGdiVideoRenderer* m_pRenderer;
    LONG m_WindowWidth = kDefaultWidth;
    LONG m_WindowHeight = kDefaultHeight;
};

}  // namespace morvu

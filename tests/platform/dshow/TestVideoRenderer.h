#pragma once
// A small GDI video renderer on the video base classes, as a preview
// renderer is built: its own image allocator behind its input pin, and a
// window object answering IVideoWindow and IBasicVideo.
#include "platform/dshow/RendererInputPin.h"
#include "platform/dshow/video/BaseControlVideo.h"
#include "platform/dshow/video/BaseControlWindow.h"
#include "platform/dshow/video/BaseVideoRenderer.h"
#include "platform/dshow/video/DrawImage.h"
#include "platform/dshow/video/ImageAllocator.h"
#include "platform/dshow/video/ImageDisplay.h"
#include "platform/dshow/video/ImagePalette.h"

class CTestVideoRenderer;

class CTestVideoInputPin : public CRendererInputPin {
public:
    CTestVideoInputPin(CTestVideoRenderer* renderer, HRESULT* result);
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    // The image allocator's references are the filter's own: the pin lets go
    // of it without a release while the filter is being destroyed.
    void ForgetImageAllocator();

private:
    CTestVideoRenderer* m_pVideoRenderer;
};

class CTestVideoWindow : public CUnknown, public CBaseControlWindow, public CBaseControlVideo {
public:
    CTestVideoWindow(CTestVideoRenderer* renderer, HRESULT* result);
    ~CTestVideoWindow() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    LPCTSTR GetClassWindowStyles(DWORD* classStyles, DWORD* windowStyles, DWORD* windowStylesEx) override;
    RECT GetDefaultRect() override;
    LRESULT OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetWindowSize(LONG width, LONG height);

    HRESULT IsDefaultTargetRect() override;
    HRESULT SetDefaultTargetRect() override;
    HRESULT SetTargetRect(RECT* target) override;
    HRESULT GetTargetRect(RECT* target) override;
    HRESULT IsDefaultSourceRect() override;
    HRESULT SetDefaultSourceRect() override;
    HRESULT SetSourceRect(RECT* source) override;
    HRESULT GetSourceRect(RECT* source) override;
    HRESULT GetStaticImage(long* bufferSizeBytes, long* image) override;
    VIDEOINFOHEADER* GetVideoFormat() override;

private:
    CTestVideoRenderer* m_pRenderer;
    LONG m_WindowWidth = 320;
    LONG m_WindowHeight = 240;
};

class CTestVideoRenderer : public CBaseVideoRenderer {
public:
    // The filter with one reference, or null and the failure in `result`.
    static IBaseFilter* Create(HRESULT* result);
    ~CTestVideoRenderer() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    CBasePin* GetPin(int index) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    void OnReceiveFirstSample(IMediaSample* sample) override;
    void PrepareRender() override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    HWND Window() const { return m_VideoText.GetWindowHWND(); }
    int NotifyWindowCount() const { return m_NotifyWindowCount; }

private:
    friend class CTestVideoInputPin;
    friend class CTestVideoWindow;
    explicit CTestVideoRenderer(HRESULT* result);

    CImageAllocator m_ImageAllocator;
    CTestVideoInputPin m_InputPin;
    CImageDisplay m_Display;
    CMediaType m_mtIn;
    CTestVideoWindow m_VideoText;
    CImagePalette m_ImagePalette;
    CDrawImage m_DrawImage;
    LONG m_VideoWidth = 0;
    LONG m_VideoHeight = 0;
    int m_NotifyWindowCount = 0;
};

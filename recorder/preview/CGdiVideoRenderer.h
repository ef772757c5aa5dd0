#pragma once
// The program's own video renderer for the camera picture: draws each frame
// with GDI into a window of its own and offers that window through
// IVideoWindow and IBasicVideo. Not registered with COM; the recording
// kernel and the camera preview create it directly and add it to their
// graphs as kFilterName, by which the video preview window knows it.
#include "platform/dshow/video/BaseVideoRenderer.h"
#include "platform/dshow/video/DrawImage.h"
#include "platform/dshow/video/ImageAllocator.h"
#include "platform/dshow/video/ImageDisplay.h"
#include "platform/dshow/video/ImagePalette.h"
#include "recorder/preview/CVideoInputPin.h"
#include "recorder/preview/CVideoText.h"

namespace morvu {

// {4D4B1600-33AC-11CF-BF30-00AA00557071}
extern const CLSID CLSID_GdiVideoRenderer;

class CGdiVideoRenderer : public CBaseVideoRenderer {
public:
    static constexpr wchar_t kFilterName[] = L"GDI Preview Video Filter";

    // The filter with one reference, or null and the failure in `result`.
    // `outer` is for aggregation; the program passes none.
    static IBaseFilter* Create(LPUNKNOWN outer, HRESULT* result);
    ~CGdiVideoRenderer() override;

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

private:
    friend class CVideoInputPin;
    friend class CVideoText;
    CGdiVideoRenderer(LPUNKNOWN outer, HRESULT* result);

    CImageAllocator m_ImageAllocator;
    CVideoInputPin m_InputPin;
    CImageDisplay m_Display;
    CMediaType m_mtIn;
    CVideoText m_VideoText;
    CImagePalette m_ImagePalette;
    CDrawImage m_DrawImage;
    LONG m_VideoWidth = 0;
    LONG m_VideoHeight = 0;
};

}  // namespace morvu

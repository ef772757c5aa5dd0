#pragma once
// Converts packed YUY2 video (the camera stream of a recording) into 32-bit
// RGB with an opaque alpha byte, bottom-up or top-down as the downstream pin
// chooses, so that a video renderer can draw it.
#include "filters/colorconvert/kernels/YuvCoefficientTable.h"
#include "filters/colorconvert/kernels/Yuy2Kernels.h"
#include "platform/dshow/TransformFilter.h"

class CYuvToRgbFilter : public CTransformFilter {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);

    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;

    // Always BT.709: the coefficients of the camera video we record.
    static constexpr unsigned kKernelFlags = colorconvert::kFlagBt709;

private:
    explicit CYuvToRgbFilter(LPUNKNOWN outer);

    HRESULT CopySampleProperties(IMediaSample* in, IMediaSample* out);

    CMediaType m_InputType;
    CMediaType m_OutputType;
    int m_Width = 0;
    int m_Height = 0;  // always positive
    REFERENCE_TIME m_FrameTime = 0;
    LONG m_OutputImageSize = 0;
    colorconvert::Yuy2Kernel m_Kernel = nullptr;
    // Where the kernel starts writing: 0, or the end of the image for the
    // kernel that writes backwards.
    LONG m_OutputOffset = 0;
};

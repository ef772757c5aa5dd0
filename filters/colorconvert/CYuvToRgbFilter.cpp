#include "filters/colorconvert/CYuvToRgbFilter.h"

#include <cstdlib>
#include <initializer_list>
#include <new>

#include "filters/colorconvert/ColorConvertIds.h"

using namespace colorconvert;

namespace {

// The VIDEOINFOHEADER of `type`, or null when it has none of full length:
// media types come from other filters and their format blocks from files.
const VIDEOINFOHEADER* VideoHeader(const CMediaType* type)
{
    if (*type->FormatType() != FORMAT_VideoInfo || !type->Format() ||
        type->FormatLength() < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
}

// The absolute height as an int; 0 where it does not fit.
int AbsoluteHeight(LONG height)
{
    const long long magnitude = std::llabs(static_cast<long long>(height));
    return magnitude <= kMaxFrameSide ? static_cast<int>(magnitude) : 0;
}

}  // namespace

CYuvToRgbFilter::CYuvToRgbFilter(LPUNKNOWN outer)
    : CTransformFilter(TEXT("YUV to RGB"), outer, CLSID_YuvToRgbFilter)
{}

CUnknown* WINAPI CYuvToRgbFilter::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    auto* filter = new (std::nothrow) CYuvToRgbFilter(outer);
    if (!filter && result)
        *result = E_OUTOFMEMORY;
    return filter;
}

STDMETHODIMP CYuvToRgbFilter::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    return CTransformFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT CYuvToRgbFilter::CheckInputType(const CMediaType* in)
{
    if (!in)
        return E_POINTER;
    if (*in->FormatType() != FORMAT_VideoInfo)
        return E_INVALIDARG;
    const VIDEOINFOHEADER* header = VideoHeader(in);
    if (!header)
        return E_INVALIDARG;
    if (*in->Subtype() != MEDIASUBTYPE_YUY2)
        return E_FAIL;
    // Sizes the kernels cannot take (odd widths among them) are refused here,
    // so no frame is ever converted past the end of a row.
    const int width = header->bmiHeader.biWidth;
    const int height = AbsoluteHeight(header->bmiHeader.biHeight);
    if (Yuy2FrameBytes(width, height) == 0)
        return E_FAIL;
    m_Width = width;
    m_Height = height;
    m_FrameTime = header->AvgTimePerFrame;
    return S_OK;
}

HRESULT CYuvToRgbFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    if (direction == PINDIR_INPUT) {
        // The connected input, whatever other types were only asked about.
        const HRESULT hr = CheckInputType(type);
        if (FAILED(hr))
            return hr;
        m_InputType = *type;
        return S_OK;
    }
    // The type the output connects with decides the kernel, so a type that
    // was only asked about never changes it.
    const HRESULT hr = CheckTransform(&m_pInput->CurrentMediaType(), type);
    if (FAILED(hr))
        return hr;
    const BITMAPINFOHEADER& out = VideoHeader(type)->bmiHeader;
    const BITMAPINFOHEADER& in = VideoHeader(&m_pInput->CurrentMediaType())->bmiHeader;
    m_Width = out.biWidth;
    m_Height = AbsoluteHeight(out.biHeight);
    // The image's own size, not the type's biSizeImage: that may be 0 (it is
    // optional for RGB) or anything a peer wrote, and rows are never padded.
    const LONG imageBytes = static_cast<LONG>(Rgb32FrameBytes(m_Width, m_Height));
    m_OutputImageSize = imageBytes;
    m_InputType = m_pInput->CurrentMediaType();
    m_OutputType = *type;
    if (in.biHeight == -out.biHeight) {
        m_Kernel = Yuy2ToRgb32Straight;
        m_OutputOffset = imageBytes;
    } else {
        m_Kernel = Yuy2ToRgb32Flip;
        m_OutputOffset = 0;
    }
    return S_OK;
}

HRESULT CYuvToRgbFilter::GetMediaType(int position, CMediaType* type)
{
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 1)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    const LONG imageBytes = static_cast<LONG>(Rgb32FrameBytes(m_Width, m_Height));
    VIDEOINFOHEADER header = {};
    header.AvgTimePerFrame = m_FrameTime;
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = m_Width;
    header.bmiHeader.biHeight = position == 0 ? m_Height : -m_Height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    header.bmiHeader.biSizeImage = static_cast<DWORD>(imageBytes);

    type->InitMediaType();
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&MEDIASUBTYPE_RGB32);
    type->SetFormatType(&FORMAT_VideoInfo);
    if (!type->SetFormat(reinterpret_cast<const BYTE*>(&header), sizeof header))
        return E_OUTOFMEMORY;
    type->SetSampleSize(static_cast<ULONG>(imageBytes));
    m_OutputImageSize = imageBytes;
    return S_OK;
}

HRESULT CYuvToRgbFilter::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    if (!in || !out)
        return E_POINTER;
    if (*in->Subtype() != MEDIASUBTYPE_YUY2 || *out->Subtype() != MEDIASUBTYPE_RGB32)
        return E_FAIL;
    const VIDEOINFOHEADER* input = VideoHeader(in);
    const VIDEOINFOHEADER* output = VideoHeader(out);
    if (!input || !output)
        return E_FAIL;
    const BITMAPINFOHEADER& from = input->bmiHeader;
    const BITMAPINFOHEADER& to = output->bmiHeader;
    const int height = AbsoluteHeight(from.biHeight);
    if (to.biWidth != from.biWidth || AbsoluteHeight(to.biHeight) != height)
        return E_FAIL;
    if (Yuy2FrameBytes(from.biWidth, height) == 0 || to.biBitCount != 32)
        return E_FAIL;
    return S_OK;
}

HRESULT CYuvToRgbFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (!allocator || !request)
        return E_POINTER;
    // Transform is synchronous: one buffer is enough.
    request->cBuffers = 1;
    request->cbBuffer = m_OutputImageSize;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < 1 || actual.cbBuffer < m_OutputImageSize)
        return E_FAIL;
    return S_OK;
}

HRESULT CYuvToRgbFilter::Transform(IMediaSample* in, IMediaSample* out)
{
    if (!in || !out)
        return E_POINTER;
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    if (FAILED(in->GetPointer(&source)) || FAILED(out->GetPointer(&target)) || !source || !target ||
        !m_Kernel)
        return E_UNEXPECTED;
    const std::size_t sourceBytes = Yuy2FrameBytes(m_Width, m_Height);
    const std::size_t imageBytes = Rgb32FrameBytes(m_Width, m_Height);
    // The output buffer is ours; a short one is a fault of the allocator.
    if (out->GetSize() < 0 || static_cast<std::size_t>(out->GetSize()) < imageBytes)
        return E_FAIL;
    // Frames come from files: a short one is dropped (the next sample is
    // marked as a discontinuity), never read beyond its end.
    if (in->GetActualDataLength() < 0 || static_cast<std::size_t>(in->GetActualDataLength()) < sourceBytes)
        return S_FALSE;

    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(m_Width) * 2;
    m_Kernel(source, target + m_OutputOffset, source + sourceBytes, rowBytes, rowBytes, kKernelFlags);
    out->SetActualDataLength(static_cast<LONG>(imageBytes));
    return CopySampleProperties(in, out);
}

HRESULT CYuvToRgbFilter::CopySampleProperties(IMediaSample* in, IMediaSample* out)
{
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (in->GetTime(&start, &stop) == S_OK)
        out->SetTime(&start, &stop);
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    if (in->GetMediaTime(&mediaStart, &mediaStop) == S_OK)
        out->SetMediaTime(&mediaStart, &mediaStop);

    const HRESULT syncPoint = in->IsSyncPoint();
    const HRESULT preroll = in->IsPreroll();
    const HRESULT discontinuity = in->IsDiscontinuity();
    for (const HRESULT state : {syncPoint, preroll, discontinuity}) {
        if (state != S_OK && state != S_FALSE)
            return E_UNEXPECTED;
    }
    out->SetSyncPoint(syncPoint == S_OK);
    out->SetPreroll(preroll == S_OK);
    // Only ever set: the sample after a dropped one is already marked.
    if (discontinuity == S_OK)
        out->SetDiscontinuity(TRUE);
    out->SetMediaType(&m_OutputType);
    return S_OK;
}

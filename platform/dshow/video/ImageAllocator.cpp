/*
 * Supplies samples whose memory is a DIB section, so upstream writes straight into a bitmap that
 * GDI can blit. NotifyMediaType has to come first, since SetProperties takes the image size from
 * the type and Alloc builds the bitmaps from it. Alloc puts the finished samples on the free list
 * inherited from the base allocator, and Free empties that list and deletes the bitmaps.
 */
#include "platform/dshow/video/ImageAllocator.h"

#include <new>

#include "platform/dshow/BaseFilter.h"

namespace {

// The most images a renderer queues; bounds what an upstream request costs.
constexpr LONG kMaxImageBuffers = 16;
// One 16384 x 16384 image at 32 bits is the largest we draw.
constexpr LONGLONG kMaxImageBytes = 16384LL * 16384 * 4;

}  // namespace

CImageSample::CImageSample(CBaseAllocator* allocator, LPCTSTR name, HRESULT* result, LPBYTE buffer,
                           LONG lengthBytes)
    : CMediaSample(name, allocator, result, buffer, lengthBytes)
{}

CImageAllocator::CImageAllocator(CBaseFilter* filter, LPCTSTR name, HRESULT* result)
    : CBaseAllocator(name, nullptr, result), m_pFilter(filter)
{}

CImageAllocator::~CImageAllocator()
{
    // Cleanup has to happen here, because once this destructor ends the Free override can no
    // longer be reached. After a completed Free the list is empty and both counts are zero, so a
    // second one does nothing.
    Decommit();
    // Bitmaps of a decommit still waiting for its samples go with the allocator.
    if (m_lFree == m_lAllocated)
        Free();
}

STDMETHODIMP_(ULONG) CImageAllocator::NonDelegatingAddRef()
{
    // The filter's count stands for both objects, so releasing the allocator never deletes it on
    // its own.
    return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CImageAllocator::NonDelegatingRelease()
{
    return m_pFilter->Release();
}

void CImageAllocator::NotifyMediaType(const CMediaType* type)
{
    // Keeps only the pointer, so the type must stay valid until another is set.
    m_pMediaType = type;
}

STDMETHODIMP CImageAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (!request || !actual)
        return E_POINTER;
    if (!m_pMediaType || !m_pMediaType->Format() || m_pMediaType->FormatLength() < sizeof(VIDEOINFOHEADER))
        return VFW_E_NOT_CONNECTED;
    const BITMAPINFOHEADER* header = HEADER(m_pMediaType->Format());
    const LONGLONG imageBytes = DibSizeBytes(*header);
    if (imageBytes <= 0 || imageBytes > kMaxImageBytes)
        return E_INVALIDARG;
    // A larger buffer is accepted but trimmed: at 640 x 480 and 32 bits an image takes 2560 * 480
    // = 1228800 bytes, so a request for 2000000 becomes 1228800. A prefix or wider alignment is
    // refused, as the bitmap's memory is used from its first byte.
    if (request->cbBuffer < imageBytes || request->cbPrefix != 0 || request->cbAlign != 1)
        return E_INVALIDARG;
    if (request->cBuffers <= 0 || request->cBuffers > kMaxImageBuffers)
        return E_INVALIDARG;
    ALLOCATOR_PROPERTIES adjusted = *request;
    // The cast cannot overflow: the limit checked above is 1073741824, which fits a LONG.
    adjusted.cbBuffer = static_cast<LONG>(imageBytes);
    return CBaseAllocator::SetProperties(&adjusted, actual);
}

HRESULT CImageAllocator::CreateDIB(DIBDATA& dib)
{
    const auto* format = reinterpret_cast<const VIDEOINFO*>(m_pMediaType->Format());
    // Room for the header and a full colour table or the three masks.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info = {};
    info.header = *HEADER(format);
    // The colours follow directly after this struct's plain header, so the size must say so even
    // if the incoming header claimed more.
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    // Relies on the format being at least a VIDEOINFOHEADER long, the condition SetProperties
    // checks; the difference is unsigned.
    const size_t extraBytes = m_pMediaType->FormatLength() - sizeof(VIDEOINFOHEADER);
    if (info.header.biBitCount <= 8 || info.header.biCompression == BI_BITFIELDS)
        CopyMemory(info.colours, format->bmiColors,
                   extraBytes < sizeof info.colours ? extraBytes : sizeof info.colours);
    void* bits = nullptr;
    // GDI allocates the pixel memory along with the bitmap, so pBase is valid only until
    // DeleteObject.
    dib.hBitmap =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib.hBitmap)
        return E_OUTOFMEMORY;
    dib.pBase = static_cast<LPBYTE>(bits);
    dib.PaletteVersion = 0;
    return S_OK;
}

HRESULT CImageAllocator::Alloc()
{
    // The base runs first; its failure ends the call before any bitmap is made.
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr))
        return hr;
    if (!m_pMediaType)
        return VFW_E_NOT_CONNECTED;
    for (LONG i = 0; i < m_lCount; ++i) {
        DIBDATA dib;
        hr = CreateDIB(dib);
        if (FAILED(hr))
            return hr;
        auto* sample = new (std::nothrow) CImageSample(this, TEXT("Video sample"), &hr, dib.pBase, m_lSize);
        if (!sample) {
            // No sample holds the bitmap yet, so it must be deleted here. Samples made in earlier
            // rounds stay on the free list, already counted.
            DeleteObject(dib.hBitmap);
            return E_OUTOFMEMORY;
        }
        // From here the bitmap belongs to the sample's record, and Free deletes it.
        sample->SetDIBData(dib);
        sample->m_pNext = m_pFree;
        m_pFree = sample;
        ++m_lFree;
        ++m_lAllocated;
    }
    return S_OK;
}

void CImageAllocator::Free()
{
    // Called with every sample back: the bitmaps go with them.
    while (m_pFree) {
        auto* sample = static_cast<CImageSample*>(m_pFree);
        // The link is read before the sample is deleted. DIBDATA has no destructor, so the bitmap
        // also needs its own DeleteObject while the handle can still be reached.
        m_pFree = sample->m_pNext;
        DeleteObject(sample->GetDIBData()->hBitmap);
        delete sample;
    }
    m_lFree = 0;
    m_lAllocated = 0;
}

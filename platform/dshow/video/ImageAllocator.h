#pragma once
// An allocator whose samples are DIB sections of the connected video type,
// so that the renderer draws them with one BitBlt and no copy. It lives and
// dies with its renderer: its references are the filter's.
#include "platform/dshow/BaseAllocator.h"
#include "platform/dshow/MediaType.h"
#include "platform/dshow/video/Dib.h"

class CBaseFilter;

struct DIBDATA {
    HBITMAP hBitmap = nullptr;
    LPBYTE pBase = nullptr;
    LONG PaletteVersion = 0;
};

class CImageSample : public CMediaSample {
public:
    CImageSample(CBaseAllocator* allocator, LPCTSTR name, HRESULT* result, LPBYTE buffer, LONG lengthBytes);

    void SetDIBData(const DIBDATA& dib) { m_DibData = dib; }
    DIBDATA* GetDIBData() { return &m_DibData; }

private:
    DIBDATA m_DibData;
};

class CImageAllocator : public CBaseAllocator {
public:
    CImageAllocator(CBaseFilter* filter, LPCTSTR name, HRESULT* result);
    ~CImageAllocator() override;

    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // Refused unless a type is known and each buffer holds one image of it.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    void NotifyMediaType(const CMediaType* type);

protected:
    HRESULT Alloc() override;
    void Free() override;
    HRESULT CreateDIB(DIBDATA& dib);

    CBaseFilter* m_pFilter;
    const CMediaType* m_pMediaType = nullptr;
};

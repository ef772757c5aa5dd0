/*
 * Hands the renderer's image allocator to the upstream filter and tells the drawing member whether
 * the connection settled on that allocator or another.
 */
#include "recorder/preview/CVideoInputPin.h"

#include "recorder/preview/CGdiVideoRenderer.h"

namespace morvu {

CVideoInputPin::CVideoInputPin(CGdiVideoRenderer* renderer, HRESULT* result)
    : CRendererInputPin(renderer, result, L"Input"), m_pVideoRenderer(renderer)
{}

STDMETHODIMP CVideoInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pVideoRenderer->GetInterfaceLock());
    if (!m_pAllocator) {
        m_pAllocator = &m_pVideoRenderer->m_ImageAllocator;
        // This reference belongs to the pin's stored pointer and is taken once; the next one is
        // the caller's, added on every call.
        m_pAllocator->AddRef();
    }
    m_pAllocator->AddRef();
    *allocator = m_pAllocator;
    return S_OK;
}

STDMETHODIMP CVideoInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    CAutoLock lock(m_pVideoRenderer->GetInterfaceLock());
    const HRESULT hr = CBaseInputPin::NotifyAllocator(allocator, readOnly);
    if (FAILED(hr))
        return hr;
    // Cleared first and set again for our own allocator alone, since the upstream filter may
    // choose another.
    m_pVideoRenderer->m_DrawImage.NotifyAllocator(FALSE);
    if (allocator == static_cast<IMemAllocator*>(&m_pVideoRenderer->m_ImageAllocator))
        m_pVideoRenderer->m_DrawImage.NotifyAllocator(TRUE);
    return S_OK;
}

void CVideoInputPin::ForgetImageAllocator()
{
    // An allocator from elsewhere stays, because the pin does own a reference to it.
    if (m_pAllocator == static_cast<IMemAllocator*>(&m_pVideoRenderer->m_ImageAllocator))
        m_pAllocator = nullptr;
}

}  // namespace morvu

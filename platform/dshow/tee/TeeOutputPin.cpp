/*
 * Lets a tee output connect only while the input is connected, then offers the input's current
 * type and hands the input's allocator to the receiver. A successful connection is reported to the
 * tee, and seeking requests go to a helper built on the input pin.
 */
#include "platform/dshow/tee/TeeOutputPin.h"

#include <new>

#include "platform/dshow/tee/InfTee.h"
#include "platform/dshow/tee/TeeInputPin.h"

CTeeOutputPin::CTeeOutputPin(CInfTee* tee, CCritSec* lock, HRESULT* result, LPCWSTR name)
    : CBaseOutputPin(TEXT("Tee output"), tee, lock, result, name), m_pTee(tee)
{}

CTeeOutputPin::~CTeeOutputPin()
{
    // The helper shares the pin's owner for its IUnknown, so it is deleted directly instead of
    // released.
    delete m_pPosition;
}

STDMETHODIMP CTeeOutputPin::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IMediaSeeking) {
        // Created on the first request and reused afterwards.
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            m_pPosition =
                new (std::nothrow) CPosPassThru(TEXT("Tee position"), GetOwner(), &hr, m_pTee->Input());
            if (!m_pPosition)
                return E_OUTOFMEMORY;
        }
        return m_pPosition->NonDelegatingQueryInterface(iid, out);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, out);
}

HRESULT CTeeOutputPin::CheckConnect(IPin* pin)
{
    // The type and allocator both come from the input, so it has to be connected first.
    if (!m_pTee->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTeeOutputPin::CheckMediaType(const CMediaType* type)
{
    CTeeInputPin* input = m_pTee->Input();
    if (!input->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return input->CurrentMediaType() == *type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTeeOutputPin::GetMediaType(int position, CMediaType* type)
{
    CTeeInputPin* input = m_pTee->Input();
    if (position < 0)
        return E_INVALIDARG;
    if (!input->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // Position 0 is the only type offered.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(input->CurrentMediaType());
}

HRESULT CTeeOutputPin::CompleteConnect(IPin* receivePin)
{
    const HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
    if (SUCCEEDED(hr))
        m_pTee->OutputConnected(this);
    return hr;
}

HRESULT CTeeOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator)
{
    *allocator = nullptr;
    // Null here means that the input has no allocator to share yet.
    IMemAllocator* upstream = m_pTee->Input()->Allocator();
    if (!upstream)
        return VFW_E_NO_ALLOCATOR;
    // Read-only: every branch sees the same buffer.
    const HRESULT hr = pin->NotifyAllocator(upstream, TRUE);
    if (FAILED(hr))
        return hr;
    // This reference is for the caller; on the failure paths above, the result stays null.
    upstream->AddRef();
    *allocator = upstream;
    return S_OK;
}

HRESULT CTeeOutputPin::DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*)
{
    // The shared allocator is not resized for one branch.
    return S_OK;
}

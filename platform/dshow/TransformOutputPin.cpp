/*
 * Connects the output side of a transform filter to its CTransformFilter. The input must be
 * connected first: until then connecting, checking a type and listing types all fail, because the
 * output's types are derived from the input's. Type and buffer decisions go to the filter, while
 * seeking requests go to a helper bound to the input pin.
 */
#include "platform/dshow/TransformOutputPin.h"

#include <new>

#include "platform/dshow/TransformFilter.h"

CTransformOutputPin::CTransformOutputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* result,
                                         LPCWSTR name)
    : CBaseOutputPin(objectName, filter, &filter->m_csFilter, result, name), m_pTransformFilter(filter)
{}

CTransformOutputPin::~CTransformOutputPin()
{
    // Null if nobody asked for seeking; deleting null does nothing.
    delete m_pPosition;
}

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IMediaSeeking) {
        // Created at the first request and reused after that. The pin's owner is passed as the
        // outer unknown, so references to the seeking interface count on the pin, and the pin
        // deletes the helper itself.
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            m_pPosition = new (std::nothrow)
                CPosPassThru(TEXT("Transform position"), GetOwner(), &hr, m_pTransformFilter->m_pInput);
            if (!m_pPosition)
                return E_OUTOFMEMORY;
        }
        return m_pPosition->NonDelegatingQueryInterface(iid, out);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, out);
}

STDMETHODIMP CTransformOutputPin::QueryId(LPWSTR* id)
{
    return CBasePin::QueryId(id);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin)
{
    // m_pInput needs no null test, as GetPin creates the input before this pin.
    if (!m_pTransformFilter->m_pInput->IsConnected())
        return E_UNEXPECTED;
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    // The filter hears of the break before the base pin handles it, and its result is ignored.
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin)
{
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type)
{
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (!input->IsConnected())
        return E_INVALIDARG;
    // The input's type goes first whichever pin is negotiating; the input pin's check passes the
    // two in the same order.
    return m_pTransformFilter->CheckTransform(&input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type)
{
    // The filter is told only of a type the base pin has accepted.
    const HRESULT hr = CBasePin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type)
{
    // An error and not an empty list, so a caller can tell "too early" from "no more types".
    if (!m_pTransformFilter->m_pInput->IsConnected())
        return E_UNEXPECTED;
    return m_pTransformFilter->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return m_pTransformFilter->DecideBufferSize(allocator, request);
}

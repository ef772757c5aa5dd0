/*
 * Walks a filter's pins by index, checking the filter's pin version so that a changed pin list is
 * noticed. Next, Skip and Clone refuse to work once the versions differ; Reset takes the current
 * version and starts again from the first pin. The enumerator holds a reference on the filter for
 * its whole life.
 */
#include "platform/dshow/EnumPins.h"

#include <new>

#include "platform/dshow/BasePin.h"

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* other)
    : m_pFilter(filter), m_Version(filter->GetPinVersion())
{
    // A clone takes the source's version along with its position, because the position is
    // meaningful only for that version of the pin list.
    if (other) {
        m_Position = other->m_Position;
        m_Version = other->m_Version;
    }
    m_pFilter->AddRef();
}

CEnumPins::~CEnumPins()
{
    m_pFilter->Release();
}

STDMETHODIMP CEnumPins::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumPins)
        return GetInterface(static_cast<IEnumPins*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CEnumPins::Release()
{
    const LONG left = InterlockedDecrement(&m_cRef);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    if (!pins || (count > 1 && !fetched))
        return E_POINTER;
    if (fetched)
        *fetched = 0;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG got = 0;
    const int total = m_pFilter->GetPinCount();
    while (got < count && m_Position < total) {
        CBasePin* pin = m_pFilter->GetPin(m_Position++);
        if (!pin)
            break;
        pins[got] = pin;
        // GetPin adds no reference, so the one the caller will release is added here.
        pin->AddRef();
        ++got;
    }
    if (fetched)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count)
{
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    const int total = m_pFilter->GetPinCount();
    // The 64-bit sum keeps a huge count from overflowing. With four pins and position 1, Skip(4)
    // gives 5 > 4, so it returns S_FALSE and the position stays at 1.
    if (static_cast<LONGLONG>(m_Position) + count > total)
        return S_FALSE;
    m_Position += static_cast<int>(count);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset()
{
    m_Version = m_pFilter->GetPinVersion();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** clone)
{
    if (!clone)
        return E_POINTER;
    if (OutOfSync()) {
        *clone = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *clone = new (std::nothrow) CEnumPins(m_pFilter, this);
    return *clone ? S_OK : E_OUTOFMEMORY;
}

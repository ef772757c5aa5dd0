/*
 * Walks a pin's media types by index, asking the pin for each one as it is needed rather than
 * keeping a list. Next and Skip share one position, which Reset returns to zero and Clone copies.
 * The enumerator holds a reference on the pin for its whole life.
 */
#include "platform/dshow/EnumMediaTypes.h"

#include <new>

#include "platform/dshow/BasePin.h"

namespace {
// A pin offering more types than this is treated as broken.
constexpr int kMaxMediaTypes = 4096;
}  // namespace

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* other) : m_pPin(pin)
{
    if (other)
        m_Position = other->m_Position;
    m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes()
{
    m_pPin->Release();
}

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumMediaTypes)
        return GetInterface(static_cast<IEnumMediaTypes*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

// The count starts at one, so the creator already owns a reference and Clone adds none.
STDMETHODIMP_(ULONG) CEnumMediaTypes::Release()
{
    const LONG left = InterlockedDecrement(&m_cRef);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    if (!types || (count > 1 && !fetched))
        return E_POINTER;
    ULONG got = 0;
    while (got < count && m_Position < kMaxMediaTypes) {
        CMediaType type;
        // The end of the list is reported by a success code other than S_OK, so a FAILED test
        // would miss it.
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK)
            break;
        ++m_Position;
        types[got] = CreateMediaType(&type);
        if (!types[got])
            break;
        ++got;
    }
    if (fetched)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count)
{
    for (ULONG i = 0; i < count; ++i) {
        CMediaType type;
        // Types passed before the end stay skipped: with three types and position 1, Skip(5)
        // returns S_FALSE and leaves the position at 3.
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK)
            return S_FALSE;
        ++m_Position;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** clone)
{
    if (!clone)
        return E_POINTER;
    *clone = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    return *clone ? S_OK : E_OUTOFMEMORY;
}

/*
 * Implements COM identity and lifetime: a module-wide object count, and a reference count whose
 * last release deletes the object.
 */
#include "platform/dshow/Unknown.h"

volatile LONG CBaseObject::s_objects = 0;

CBaseObject::CBaseObject(LPCTSTR name) : m_pName(name)
{
    InterlockedIncrement(&s_objects);
}

CBaseObject::~CBaseObject()
{
    InterlockedDecrement(&s_objects);
}

// Without an outer object the owner is this object's own non-delegating interface. The cast works
// because its three methods match IUnknown's in order and signature.
CUnknown::CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT*)
    : CBaseObject(name),
      m_pUnknown(outer ? outer : reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(this)))
{}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown)
        return GetInterface(reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(this)), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG CUnknown::NonDelegatingRelease()
{
    const LONG left = InterlockedDecrement(&m_cRef);
    if (left == 0) {
        // Guards against a re-entrant release from the destructor's own calls.
        m_cRef = 1;
        // With the count at 1, a paired AddRef and Release during destruction goes to 2 and back
        // to 1, so it never reaches 0 again.
        delete this;
        return 0;
    }
    return static_cast<ULONG>(left);
}

HRESULT GetInterface(LPUNKNOWN unknown, void** out)
{
    if (!out)
        return E_POINTER;
    *out = unknown;
    unknown->AddRef();
    return S_OK;
}

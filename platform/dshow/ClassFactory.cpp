/*
 * Builds COM objects for one class from its template entry and counts server locks for the module.
 * CreateInstance calls the template's creation function, then asks the new object for the
 * requested interface. LockServer changes a count shared by all factories, which DllCanUnloadNow
 * reads through IsLocked.
 */
#include "platform/dshow/ClassFactory.h"

#include <new>

volatile LONG CClassFactory::s_cLocked = 0;

CClassFactory::CClassFactory(const CFactoryTemplate* factoryTemplate)
    : CBaseObject(TEXT("Class factory")), m_pTemplate(factoryTemplate)
{}

STDMETHODIMP CClassFactory::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory)
        return GetInterface(static_cast<IClassFactory*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

// The count starts at zero, so the creator must call AddRef before handing a factory out.
STDMETHODIMP_(ULONG) CClassFactory::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CClassFactory::Release()
{
    const LONG left = InterlockedDecrement(&m_cRef);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN outer, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // An aggregated object hands out its inner unknown only.
    if (outer && iid != IID_IUnknown)
        return E_NOINTERFACE;
    HRESULT hr = S_OK;
    CUnknown* object = m_pTemplate->CreateInstance(outer, &hr);
    if (!object)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // No reference has been taken yet, so a half-built object is deleted directly.
    if (FAILED(hr)) {
        delete object;
        return hr;
    }
    // This reference holds the object during the query. Releasing it destroys the object if the
    // query failed, and otherwise leaves just the caller's reference.
    object->NonDelegatingAddRef();
    hr = object->NonDelegatingQueryInterface(iid, out);
    object->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock)
{
    if (lock)
        InterlockedIncrement(&s_cLocked);
    else
        InterlockedDecrement(&s_cLocked);
    return S_OK;
}

/*
 * Implements a COM class factory and the registration through which other processes reach it.
 * CreateInstance hands each valid request to the stored creator, while LockServer changes a
 * process-wide count that is separate from the factory's own references.
 */
#include "platform/com/ClassFactory.h"

#include <utility>

#include "platform/com/ServerLocks.h"

namespace tamo::com {

ClassFactory::ClassFactory(Creator creator) : m_creator(std::move(creator)) {}

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef()
{
    return ++m_references;
}

ULONG ClassFactory::Release()
{
    // The result is kept in a local because the member is gone after the delete.
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // No C++ exception may cross a COM call, so each one becomes an HRESULT.
    try {
        return m_creator(iid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
    if (lock)
        ServerLocks::Instance().Lock();
    else
        ServerLocks::Instance().Unlock();
    return S_OK;
}

HRESULT ClassObjectRegistration::Register(REFCLSID clsid, IClassFactory* factory)
{
    // An earlier registration is dropped first; its cookie would be overwritten below and it could
    // no longer be revoked.
    Revoke();
    const HRESULT hr =
        ::CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    m_registered = SUCCEEDED(hr);
    return hr;
}

void ClassObjectRegistration::Revoke()
{
    if (m_registered)
        ::CoRevokeClassObject(m_cookie);
    m_registered = false;
    m_cookie = 0;
}

}  // namespace tamo::com

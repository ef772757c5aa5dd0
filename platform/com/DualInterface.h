#pragma once
// IDispatch for a dual interface, answered from the interface's type
// information: names are looked up and calls made through the vtable by
// the system's type-information code, so late-bound callers reach the same
// methods as early-bound ones.
#include <windows.h>
#include <oaidl.h>

#include "platform/ui/ComPtr.h"

namespace tamo::com {

template <class Interface>
class DualInterface : public Interface {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_typeInfo ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        if (!m_typeInfo)
            return E_NOTIMPL;
        *info = m_typeInfo.Get();
        (*info)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override
    {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        if (!m_typeInfo)
            return E_NOTIMPL;
        return ::DispGetIDsOfNames(m_typeInfo.Get(), names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override
    {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        if (!m_typeInfo)
            return E_NOTIMPL;
        return m_typeInfo->Invoke(static_cast<Interface*>(this), id, flags, params, result, exception,
                                  argumentError);
    }

protected:
    // Without type information IDispatch answers E_NOTIMPL; the vtable still works.
    void SetTypeInfo(ITypeInfo* info) { m_typeInfo = ui::ComPtr<ITypeInfo>(info); }

private:
    ui::ComPtr<ITypeInfo> m_typeInfo;
};

}  // namespace tamo::com

/*
 * Balances one COM initialisation with one release on the same thread, so repeated Enter calls
 * cost nothing.
 */
#include "docconvert/ComApartment.h"

#include <objbase.h>

namespace tamo::docconvert {

HRESULT ComApartment::Enter()
{
    if (m_entered)
        return S_OK;
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // No initialisation was counted, so m_entered stays false.
    if (hr == RPC_E_CHANGED_MODE)
        return S_OK;
    if (FAILED(hr))
        return hr;
    m_entered = true;
    m_thread = ::GetCurrentThreadId();
    return S_OK;
}

ComApartment::~ComApartment()
{
    if (m_entered && m_thread == ::GetCurrentThreadId())
        ::CoUninitialize();
}

}  // namespace tamo::docconvert

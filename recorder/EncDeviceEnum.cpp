/*
 * Lists the devices of a DirectShow category and binds one by its friendly name. Enumerate and
 * BindDevice both run on WalkCategory, which hands each named device to a callback until that
 * returns false. Both therefore see the same devices in the same order, and both skip those whose
 * name cannot be read.
 */
#include "recorder/EncDeviceEnum.h"

#include <functional>

#include "recorder/EncException.h"
#include "platform/ui/ComPtr.h"
#include "recorder/KernelLog.h"

namespace morvu {

namespace {

using tamo::ui::ComPtr;

bool ReadFriendlyName(IMoniker* moniker, std::wstring& name)
{
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                      reinterpret_cast<void**>(bag.ReleaseAndGetAddressOf()))))
        return false;
    VARIANT value;
    VariantInit(&value);
    // Presetting the type asks the property bag for a string; the type is checked again after the
    // read.
    value.vt = VT_BSTR;
    bool ok = SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR;
    // A null BSTR is a valid empty string, so it gives an empty name, not a failure. The text is
    // copied before VariantClear frees it.
    if (ok)
        name.assign(value.bstrVal ? value.bstrVal : L"", value.bstrVal ? SysStringLen(value.bstrVal) : 0);
    VariantClear(&value);
    return ok;
}

// Calls `visit` with each device of the category that has a readable friendly
// name, in order, until it returns false.
void WalkCategory(REFGUID category, const std::function<bool(IMoniker*, const std::wstring&)>& visit)
{
    ComPtr<ICreateDevEnum> devEnum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(devEnum.ReleaseAndGetAddressOf()))))
        throw SystemException("Cannot create device enumerator.");

    ComPtr<IEnumMoniker> monikers;
    // S_FALSE means an empty category and hands back no enumerator.
    if (devEnum->CreateClassEnumerator(category, monikers.ReleaseAndGetAddressOf(), 0) != S_OK || !monikers) {
        KernelLog().Warning() << "Cannot create device class enumerator. "
                              << "ensure there's one A/V device connected";
        return;
    }
    for (;;) {
        ComPtr<IMoniker> moniker;
        if (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) != S_OK || !moniker)
            break;
        std::wstring name;
        // A device without a readable name is passed over and the walk goes on; only the callback
        // can end it early.
        if (ReadFriendlyName(moniker.Get(), name) && !visit(moniker.Get(), name))
            break;
    }
}

}  // namespace

void CEncDeviceEnum::Enumerate(REFGUID category)
{
    // Cleared first, so an exception from the walk leaves an empty list, not the old one.
    m_names.clear();
    WalkCategory(category, [this](IMoniker*, const std::wstring& name) {
        m_names.push_back(name);
        return true;
    });
}

HRESULT CEncDeviceEnum::BindDevice(REFGUID category, const std::wstring& name, IBaseFilter** filter)
{
    *filter = nullptr;
    WalkCategory(category, [&](IMoniker* moniker, const std::wstring& found) {
        if (found != name)
            return true;
        if (FAILED(
                moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter))))
            *filter = nullptr;
        // Stops at the first match even if binding failed, so a second device of the same name is
        // not tried.
        return false;
    });
    return S_OK;
}

}  // namespace morvu

#include "recorder/EncDeviceEnum.h"

#include <functional>

#include "recorder/EncException.h"
#include "recorder/KernelLog.h"

namespace morvu {

namespace {

template <class T>
struct ComRelease {
    T* p = nullptr;
    ~ComRelease()
    {
        if (p)
            p->Release();
    }
};

bool ReadFriendlyName(IMoniker* moniker, std::wstring& name)
{
    ComRelease<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag.p))))
        return false;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    bool ok = SUCCEEDED(bag.p->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR;
    if (ok)
        name.assign(value.bstrVal ? value.bstrVal : L"", value.bstrVal ? SysStringLen(value.bstrVal) : 0);
    VariantClear(&value);
    return ok;
}

// Calls `visit` with each device of the category that has a readable friendly
// name, in order, until it returns false.
void WalkCategory(REFGUID category, const std::function<bool(IMoniker*, const std::wstring&)>& visit)
{
    ComRelease<ICreateDevEnum> devEnum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devEnum.p))))
        throw SystemException("Cannot create device enumerator.");

    ComRelease<IEnumMoniker> monikers;
    // S_FALSE means an empty category and hands back no enumerator.
    if (devEnum.p->CreateClassEnumerator(category, &monikers.p, 0) != S_OK || !monikers.p) {
        KernelLog().Warning() << "Cannot create device class enumerator. "
                              << "ensure there's one A/V device connected";
        return;
    }
    for (;;) {
        ComRelease<IMoniker> moniker;
        if (monikers.p->Next(1, &moniker.p, nullptr) != S_OK || !moniker.p)
            break;
        std::wstring name;
        if (ReadFriendlyName(moniker.p, name) && !visit(moniker.p, name))
            break;
    }
}

}  // namespace

void CEncDeviceEnum::Enumerate(REFGUID category)
{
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
        return false;
    });
    return S_OK;
}

}  // namespace morvu

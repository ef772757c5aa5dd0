/*
 * Helpers that look up capture devices, pins and filters by walking COM enumerators one item at a
 * time. Device lookups share one walk, which hands each moniker and its friendly name to a
 * callback until that returns false. Failed lookups come back as empty pointers or lists, for the
 * test to assert on. A Graph takes its control, event and seeking interfaces from a single filter
 * graph object, so the position setters need a graph that was created successfully.
 */
#include "GraphSupport.h"

#include <gtest/gtest.h>

namespace dshowtest {

namespace {

// Returns an empty string when the property bag cannot be opened or holds no string under that
// name, so such a device still appears in DeviceNames, as an empty entry.
std::wstring FriendlyName(IMoniker* moniker)
{
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                      reinterpret_cast<void**>(bag.ReleaseAndGetAddressOf()))))
        return {};
    VARIANT value;
    VariantInit(&value);
    std::wstring name;
    if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR)
        name = value.bstrVal;
    // Frees the string held in the variant, which is why the name is copied out first.
    VariantClear(&value);
    return name;
}

template <class Visit>
void ForEachDevice(REFCLSID category, Visit visit)
{
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(devices.CoCreateInstance(CLSID_SystemDeviceEnum, CLSCTX_INPROC_SERVER)))
        return;
    ComPtr<IEnumMoniker> monikers;
    // An empty category gives S_FALSE and a null enumerator, which a FAILED test would let
    // through.
    if (devices->CreateClassEnumerator(category, monikers.ReleaseAndGetAddressOf(), 0) != S_OK || !monikers)
        return;
    ComPtr<IMoniker> moniker;
    // The moniker is lent to the callback for one call; the next round releases it.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        if (!visit(moniker.Get(), FriendlyName(moniker.Get())))
            return;
    }
}

}  // namespace

std::vector<std::wstring> DeviceNames(REFCLSID category)
{
    std::vector<std::wstring> names;
    ForEachDevice(category, [&](IMoniker*, const std::wstring& name) {
        names.push_back(name);
        return true;
    });
    return names;
}

ComPtr<IBaseFilter> BindDevice(REFCLSID category, const std::wstring& name)
{
    ComPtr<IBaseFilter> filter;
    ForEachDevice(category, [&](IMoniker* moniker, const std::wstring& found) {
        if (found != name)
            return true;
        // The first device of that name wins. The walk ends even if binding fails, and the caller
        // then gets an empty pointer.
        moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                              reinterpret_cast<void**>(filter.ReleaseAndGetAddressOf()));
        return false;
    });
    return filter;
}

ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf())))
        return {};
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION found;
        if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction)
            return pin;
    }
    return {};
}

ComPtr<IPin> FindPinById(IBaseFilter* filter, const wchar_t* id)
{
    ComPtr<IPin> pin;
    if (FAILED(filter->FindPin(id, pin.ReleaseAndGetAddressOf())))
        return {};
    return pin;
}

Graph::Graph()
{
    // The fatal ASSERT macros cannot be used in a constructor, so a failure is recorded and the
    // other pointers stay null.
    EXPECT_EQ(builder.CoCreateInstance(CLSID_FilterGraph, CLSCTX_INPROC_SERVER), S_OK);
    if (!builder)
        return;
    control = builder.As<IMediaControl>();
    events = builder.As<IMediaEvent>(IID_IMediaEvent);
    seeking = builder.As<IMediaSeeking>();
}

HRESULT Graph::SetStop(REFERENCE_TIME stop)
{
    // SetPositions takes pointers to values it may also write, hence the local copy. NoPositioning
    // leaves the current position as it is.
    LONGLONG position = stop;
    return seeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &position,
                                 AM_SEEKING_AbsolutePositioning);
}

HRESULT Graph::SetStartAndStop(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    LONGLONG first = start;
    LONGLONG last = stop;
    return seeking->SetPositions(&first, AM_SEEKING_AbsolutePositioning, &last,
                                 AM_SEEKING_AbsolutePositioning);
}

std::vector<CLSID> Graph::FilterClasses()
{
    std::vector<CLSID> classes;
    ComPtr<IEnumFilters> filters;
    if (FAILED(builder->EnumFilters(filters.ReleaseAndGetAddressOf())))
        return classes;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        CLSID classId = GUID_NULL;
        filter->GetClassID(&classId);
        classes.push_back(classId);
    }
    return classes;
}

}  // namespace dshowtest

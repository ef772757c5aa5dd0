#pragma once
// Graph plumbing for the DirectShow layer's tests: the system device
// enumerator, pins by direction or name, and a graph with its control,
// event and seeking interfaces.
#include <string>
#include <vector>

#include "platform/dshow/DShowApi.h"
#include "platform/ui/ComPtr.h"

namespace dshowtest {

using tamo::ui::ComPtr;

std::vector<std::wstring> DeviceNames(REFCLSID category);
ComPtr<IBaseFilter> BindDevice(REFCLSID category, const std::wstring& name);
// The first pin of `direction`, or the pin whose id is `id` when given.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction);
ComPtr<IPin> FindPinById(IBaseFilter* filter, const wchar_t* id);

struct Graph {
    Graph();
    HRESULT Add(IBaseFilter* filter, const wchar_t* name) { return builder->AddFilter(filter, name); }
    // Sets the stop position (from the start) through the graph's seeking.
    HRESULT SetStop(REFERENCE_TIME stop);
    HRESULT SetStartAndStop(REFERENCE_TIME start, REFERENCE_TIME stop);
    std::vector<CLSID> FilterClasses();

    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<IMediaSeeking> seeking;
};

}  // namespace dshowtest

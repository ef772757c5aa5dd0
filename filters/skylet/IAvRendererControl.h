#pragma once
// The renderer filter's private control interface: the replay hands it the
// display and the board-event sink before it runs the graph. Arguments are
// pointer-sized so that 64-bit builds can pass pointers; each method returns
// S_OK. The filter keeps plain pointers and never releases or deletes them.
#include <windows.h>
#include <unknwn.h>

namespace morvu {

struct IAvRendererControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1(LONG_PTR ignored) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved2(LONG_PTR ignored) = 0;
    // A CAvDispWin, or an object derived from it; 0 for none. Taken at the
    // reader's next start.
    virtual HRESULT STDMETHODCALLTYPE SetDisplay(LONG_PTR displayWindow) = 0;
    // An IAvDataSink for board events.
    virtual HRESULT STDMETHODCALLTYPE SetDataSink(LONG_PTR sink) = 0;
    // An IAvDataSink for board events and keep-alives.
    virtual HRESULT STDMETHODCALLTYPE SetDataAndControlSink(LONG_PTR sink) = 0;
};

}  // namespace morvu

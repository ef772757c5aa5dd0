#pragma once
// The object the Windows Media reader calls back on its own threads: statuses
// go to the filter's status handling, samples to the filter's pins. It holds
// a plain pointer to the filter, which detaches it before it goes, so a reader
// that keeps a reference longer reaches nothing.
#include <windows.h>
#include <wmsdkidl.h>

#include <atomic>

namespace morvu {

class CAsfReaderFilter;

class CAsfReaderCallback : public IWMReaderCallback, public IWMReaderCallbackAdvanced {
public:
    explicit CAsfReaderCallback(CAsfReaderFilter* filter) : m_filter(filter) {}
    virtual ~CAsfReaderCallback() = default;

    // The filter is going: later calls do nothing.
    void Detach() { m_filter.store(nullptr); }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IWMStatusCallback
    HRESULT STDMETHODCALLTYPE OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE type, BYTE* value,
                                       void* context) override;
    // IWMReaderCallback
    HRESULT STDMETHODCALLTYPE OnSample(DWORD output, QWORD time, QWORD duration, DWORD flags,
                                       INSSBuffer* sample, void* context) override;
    // IWMReaderCallbackAdvanced
    HRESULT STDMETHODCALLTYPE OnStreamSample(WORD stream, QWORD time, QWORD duration, DWORD flags,
                                             INSSBuffer* sample, void* context) override;
    HRESULT STDMETHODCALLTYPE OnTime(QWORD, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnStreamSelection(WORD, WORD*, WMT_STREAM_SELECTION*, void*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnOutputPropsChanged(DWORD, WM_MEDIA_TYPE*, void*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AllocateForStream(WORD, DWORD, INSSBuffer**, void*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AllocateForOutput(DWORD, DWORD, INSSBuffer**, void*) override
    {
        return E_NOTIMPL;
    }

private:
    std::atomic<CAsfReaderFilter*> m_filter;
    std::atomic<long> m_refs{1};
};

}  // namespace morvu

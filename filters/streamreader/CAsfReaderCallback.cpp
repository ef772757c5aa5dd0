/*
 * Forwards the reader's callbacks to the filter through an atomic pointer and answers S_OK even
 * once that pointer has been cleared.
 */
#include "filters/streamreader/CAsfReaderCallback.h"

#include "filters/streamreader/CAsfReaderFilter.h"

namespace morvu {

HRESULT CAsfReaderCallback::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // IWMReaderCallback derives from IWMStatusCallback, so one pointer serves both. IUnknown is
    // reachable through both bases, and COM identity needs the same one returned each time.
    if (iid == __uuidof(IWMReaderCallback) || iid == __uuidof(IWMStatusCallback))
        *out = static_cast<IWMReaderCallback*>(this);
    else if (iid == __uuidof(IWMReaderCallbackAdvanced) || iid == IID_IUnknown)
        *out = static_cast<IWMReaderCallbackAdvanced*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CAsfReaderCallback::AddRef()
{
    return static_cast<ULONG>(++m_refs);
}

ULONG CAsfReaderCallback::Release()
{
    // Kept in a local because the counter no longer exists after the delete.
    const long refs = --m_refs;
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

HRESULT CAsfReaderCallback::OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE type, BYTE* value,
                                     void* context)
{
    // Loaded once, so the test and the call use the same value even if Detach comes between them.
    if (CAsfReaderFilter* filter = m_filter.load())
        filter->OnReaderStatus(status, hr, type, value, context);
    return S_OK;
}

HRESULT CAsfReaderCallback::OnSample(DWORD output, QWORD time, QWORD duration, DWORD flags,
                                     INSSBuffer* sample, void*)
{
    if (CAsfReaderFilter* filter = m_filter.load())
        filter->OnReaderSample(output, time, duration, flags, sample);
    return S_OK;
}

// The stream number is ignored: the filter asks for stored samples of a single stream.
HRESULT CAsfReaderCallback::OnStreamSample(WORD, QWORD time, QWORD duration, DWORD flags, INSSBuffer* sample,
                                           void*)
{
    if (CAsfReaderFilter* filter = m_filter.load())
        filter->OnReaderStreamSample(time, duration, flags, sample);
    return S_OK;
}

}  // namespace morvu

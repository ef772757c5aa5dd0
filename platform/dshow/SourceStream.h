#pragma once
// An output pin that fills and delivers samples on its own thread from the
// moment the filter pauses until it stops. FillBuffer returning S_FALSE ends
// the stream (end of stream is delivered and the thread ends).
#include "platform/dshow/BaseOutputPin.h"
#include "platform/dshow/Source.h"

class CSourceStream : public CBaseOutputPin {
public:
    CSourceStream(LPCTSTR objectName, HRESULT* result, CSource* filter, LPCWSTR name);
    ~CSourceStream() override;

    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    // The single type of a pin with one; pins with several override
    // GetMediaType(int, CMediaType*) instead.
    virtual HRESULT GetMediaType(CMediaType* type);
    HRESULT GetMediaType(int position, CMediaType* type) override;

    STDMETHODIMP QueryId(LPWSTR* id) override;

protected:
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }
    virtual HRESULT DoBufferProcessing();
    // True once the pin has been asked to stop; FillBuffer may poll it.
    bool StopRequested() const { return m_bStop != FALSE; }

    CSource* m_pFilter;

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    HANDLE m_hThread = nullptr;
    volatile LONG m_bStop = FALSE;
};

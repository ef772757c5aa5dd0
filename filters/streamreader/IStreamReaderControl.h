#pragma once
// The ASF reader filter's control interface: the replay opens and closes the
// recording through it, registers its status callback and reads the reader's
// state and header. Slot order is the interface's binary layout.
#include <windows.h>
#include <wmsdkidl.h>

namespace morvu {

struct IStreamReaderControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Open(const wchar_t* path) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // Null clears; the filter holds a reference on the callback.
    virtual HRESULT STDMETHODCALLTYPE SetStatusCallback(IWMStatusCallback* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPlayMode(WMT_PLAY_MODE* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProtocolName(wchar_t* name, DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatistics(WM_READER_STATISTICS* statistics) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBufferProgress(DWORD* percent, QWORD* buffering100ns) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMarkerCount(WORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMarker(WORD index, wchar_t* name, WORD* nameLength,
                                                QWORD* time100ns) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributeByName(WORD stream, const wchar_t* name,
                                                         WMT_ATTR_DATATYPE* type, BYTE* value,
                                                         WORD* length) = 0;
};

}  // namespace morvu

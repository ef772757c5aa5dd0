#pragma once
// The Windows Media writing interfaces that the recorder calls, served by our
// own objects: MinGW's wmsdkidl.h declares most of them; the file sink
// interfaces it lacks are declared here with their documented identifiers.
// The factory functions carry our own names; nothing here stands in for the
// system's wmvcore.dll.
#include <windows.h>
#include <nserror.h>
#include <wmsdkidl.h>

// Returned when an input is offered a media type it cannot take.
#ifndef NS_E_INVALID_INPUT_FORMAT
#define NS_E_INVALID_INPUT_FORMAT ((HRESULT)0xC00D0BB8L)
#endif

struct WMT_BUFFER_SEGMENT {
    INSSBuffer* pBuffer;
    DWORD cbOffset;
    DWORD cbLength;
};

struct WMT_PAYLOAD_FRAGMENT {
    DWORD dwPayloadIndex;
    WMT_BUFFER_SEGMENT segmentData;
};

struct WMT_FILESINK_DATA_UNIT {
    WMT_BUFFER_SEGMENT packetHeaderBuffer;
    DWORD cPayloads;
    WMT_BUFFER_SEGMENT* pPayloadHeaderBuffers;
    DWORD cPayloadDataFragments;
    WMT_PAYLOAD_FRAGMENT* pPayloadDataFragments;
};

struct IWMWriterFileSink : public IWMWriterSink {
    virtual HRESULT STDMETHODCALLTYPE Open(LPCWSTR pwszFilename) = 0;
};
__CRT_UUID_DECL(IWMWriterFileSink, 0x96406be5, 0x2b2b, 0x11d3, 0xb3, 0x6b, 0x00, 0xc0, 0x4f, 0x61, 0x08, 0xff)

struct IWMWriterFileSink2 : public IWMWriterFileSink {
    virtual HRESULT STDMETHODCALLTYPE Start(QWORD cnsStartTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop(QWORD cnsStopTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsStopped(BOOL* pfStopped) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFileDuration(QWORD* pcnsDuration) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFileSize(QWORD* pcbFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE IsClosed(BOOL* pfClosed) = 0;
};
__CRT_UUID_DECL(IWMWriterFileSink2, 0x14282ba7, 0x4aef, 0x4205, 0x8c, 0xe5, 0xc2, 0x29, 0x03, 0x5a, 0x05,
                0xbc)

struct IWMWriterFileSink3 : public IWMWriterFileSink2 {
    virtual HRESULT STDMETHODCALLTYPE SetAutoIndexing(BOOL fDoAutoIndexing) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAutoIndexing(BOOL* pfAutoIndexing) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetControlStream(WORD wStreamNumber,
                                                       BOOL fShouldControlStartAndStop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMode(DWORD* pdwFileSinkMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDataUnitEx(WMT_FILESINK_DATA_UNIT* pFileSinkDataUnit) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUnbufferedIO(BOOL fUnbufferedIO, BOOL fRestrictMemUsage) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUnbufferedIO(BOOL* pfUnbufferedIO) = 0;
    virtual HRESULT STDMETHODCALLTYPE CompleteOperations() = 0;
};
__CRT_UUID_DECL(IWMWriterFileSink3, 0x3fea4feb, 0x2945, 0x47a7, 0xa1, 0xdd, 0xc5, 0x3a, 0x8f, 0xc4, 0xc4,
                0x5c)

// Returned when a header has no attribute of the name asked for.
#ifndef ASF_E_NOTFOUND
#define ASF_E_NOTFOUND ((HRESULT)0xC00D07F0L)
#endif

namespace tamo::wmf {

// Our factories of the profile manager, the writer and the writer's file sink,
// the reader and the metadata editor.
HRESULT CreateProfileManager(IWMProfileManager** manager);
HRESULT CreateWriter(IWMWriter** writer);
HRESULT CreateWriterFileSink(IWMWriterFileSink** sink);
HRESULT CreateReader(IWMReader** reader);
HRESULT CreateMetadataEditor(IWMMetadataEditor** editor);

}  // namespace tamo::wmf

#pragma once
// One stream of a profile as IWMStreamConfig and IWMMediaProps. A profile
// hands out copies: changes reach the profile through ReconfigStream.
#include <windows.h>
#include <wmsdkidl.h>

#include "platform/wmf/com/ComObject.h"
#include "platform/wmf/profile/Profile.h"

namespace tamo::wmf {

class WmStreamConfig final : public ComObject<IWMStreamConfig, IWMMediaProps> {
public:
    explicit WmStreamConfig(StreamProfile stream) : m_stream(std::move(stream)) {}

    // Reads any IWMStreamConfig (and its IWMMediaProps) through the interfaces.
    static HRESULT Read(IWMStreamConfig* config, StreamProfile* stream);

    HRESULT STDMETHODCALLTYPE GetStreamType(GUID* type) override;
    HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD* number) override;
    HRESULT STDMETHODCALLTYPE SetStreamNumber(WORD number) override;
    HRESULT STDMETHODCALLTYPE GetStreamName(WCHAR* name, WORD* chars) override;
    HRESULT STDMETHODCALLTYPE SetStreamName(LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE GetConnectionName(WCHAR* name, WORD* chars) override;
    HRESULT STDMETHODCALLTYPE SetConnectionName(LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE GetBitrate(DWORD* bitrate) override;
    HRESULT STDMETHODCALLTYPE SetBitrate(DWORD bitrate) override;
    HRESULT STDMETHODCALLTYPE GetBufferWindow(DWORD* windowMs) override;
    HRESULT STDMETHODCALLTYPE SetBufferWindow(DWORD windowMs) override;

    HRESULT STDMETHODCALLTYPE GetType(GUID* type) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE* type, DWORD* sizeBytes) override;
    // Refuses a type the container could not store (E_INVALIDARG).
    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE* type) override;

private:
    StreamProfile m_stream;
};

}  // namespace tamo::wmf

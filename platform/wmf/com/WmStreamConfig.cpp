/*
 * Holds one stream's settings behind the two COM interfaces and copies them in and out of a
 * StreamProfile. Getters and setters work on the object's own m_stream, so a change stays local to
 * this object. Read goes the other way: it fills a StreamProfile purely through interface calls,
 * so it also accepts configs implemented elsewhere. Text is stored narrow and converted at the
 * interface boundary.
 */
#include "platform/wmf/com/WmStreamConfig.h"

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfHeader.h"
#include "platform/wmf/com/WmMediaType.h"

namespace tamo::wmf {

// Errors are carried in hr, so the first failing getter skips the later ones. The target is filled
// step by step and may be partly overwritten on failure; use it only when the result is a success.
HRESULT WmStreamConfig::Read(IWMStreamConfig* config, StreamProfile* stream)
{
    if (!config || !stream)
        return E_POINTER;
    DWORD bitrate = 0, windowMs = 0;
    HRESULT hr = config->GetStreamNumber(&stream->number);
    if (SUCCEEDED(hr))
        hr = config->GetBitrate(&bitrate);
    if (SUCCEEDED(hr))
        hr = config->GetBufferWindow(&windowMs);
    stream->bitrate = bitrate;
    stream->bufferWindowMs = windowMs;
    // Both getters share one signature, so member pointers let one loop serve both. An earlier
    // failure also leaves through the break here.
    for (auto [getter, text] : {std::pair{&IWMStreamConfig::GetStreamName, &stream->name},
                                std::pair{&IWMStreamConfig::GetConnectionName, &stream->connectionName}}) {
        WORD chars = 0;
        // The first call, with a null buffer, asks only for the length; the second fills a buffer
        // of that size.
        if (SUCCEEDED(hr))
            hr = (config->*getter)(nullptr, &chars);
        if (FAILED(hr))
            break;
        std::wstring wide(chars, L'\0');
        if (chars > 0)
            hr = (config->*getter)(wide.data(), &chars);
        // c_str() ends the text at the first null, so a terminator counted in chars is not stored:
        // "Video" reported as 6 characters is kept as 5.
        if (SUCCEEDED(hr))
            *text = Narrow(wide.c_str());
    }
    if (FAILED(hr))
        return hr;
    IWMMediaProps* props = nullptr;
    hr = config->QueryInterface(__uuidof(IWMMediaProps), reinterpret_cast<void**>(&props));
    if (FAILED(hr))
        return hr;
    hr = ReadMediaType(props, &stream->mediaType);
    // Balances the reference from QueryInterface, and must run even when ReadMediaType failed.
    props->Release();
    return hr;
}

HRESULT WmStreamConfig::GetStreamType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = ToGuid(m_stream.mediaType.majorType);
    return S_OK;
}

HRESULT WmStreamConfig::GetStreamNumber(WORD* number)
{
    if (!number)
        return E_POINTER;
    *number = m_stream.number;
    return S_OK;
}

HRESULT WmStreamConfig::SetStreamNumber(WORD number)
{
    // Zero is refused too: stream numbers start at 1.
    if (number < 1 || number > asf::kMaxStreamNumber)
        return E_INVALIDARG;
    m_stream.number = number;
    return S_OK;
}

HRESULT WmStreamConfig::GetStreamName(WCHAR* name, WORD* chars)
{
    return CopyText(m_stream.name, name, chars);
}

HRESULT WmStreamConfig::SetStreamName(LPCWSTR name)
{
    if (!name)
        return E_POINTER;
    m_stream.name = Narrow(name);
    return S_OK;
}

HRESULT WmStreamConfig::GetConnectionName(WCHAR* name, WORD* chars)
{
    return CopyText(m_stream.connectionName, name, chars);
}

HRESULT WmStreamConfig::SetConnectionName(LPCWSTR name)
{
    if (!name)
        return E_POINTER;
    m_stream.connectionName = Narrow(name);
    return S_OK;
}

HRESULT WmStreamConfig::GetBitrate(DWORD* bitrate)
{
    if (!bitrate)
        return E_POINTER;
    *bitrate = m_stream.bitrate;
    return S_OK;
}

HRESULT WmStreamConfig::SetBitrate(DWORD bitrate)
{
    m_stream.bitrate = bitrate;
    return S_OK;
}

HRESULT WmStreamConfig::GetBufferWindow(DWORD* windowMs)
{
    if (!windowMs)
        return E_POINTER;
    *windowMs = m_stream.bufferWindowMs;
    return S_OK;
}

HRESULT WmStreamConfig::SetBufferWindow(DWORD windowMs)
{
    m_stream.bufferWindowMs = windowMs;
    return S_OK;
}

HRESULT WmStreamConfig::GetType(GUID* type)
{
    return GetStreamType(type);
}

HRESULT WmStreamConfig::GetMediaType(WM_MEDIA_TYPE* type, DWORD* sizeBytes)
{
    return CopyToWmMediaType(m_stream.mediaType, type, sizeBytes);
}

// Checks the new type together with the current number, bitrate and buffer window, so the outcome
// can depend on setters called earlier. m_stream is assigned only after the check passes; a
// refused type leaves the old one in place.
HRESULT WmStreamConfig::SetMediaType(WM_MEDIA_TYPE* type)
{
    asf::MediaType media;
    const HRESULT hr = FromWmMediaType(type, &media);
    if (FAILED(hr))
        return hr;
    asf::AsfStreamDescription check;
    check.number = m_stream.number;
    check.mediaType = media;
    check.bitrate = m_stream.bitrate;
    check.bufferWindowMs = m_stream.bufferWindowMs;
    // The exception must not cross the COM boundary, so it becomes an HRESULT here.
    try {
        asf::ValidateStreams({check});
    } catch (const asf::AsfError&) {
        return E_INVALIDARG;
    }
    m_stream.mediaType = std::move(media);
    return S_OK;
}

}  // namespace tamo::wmf

/*
 * Converts media types, GUIDs and text in both directions between Windows Media's caller-allocated
 * buffers and owning C++ values. ReadMediaType asks a foreign object first for the size and then
 * for the data, and passes the result to FromWmMediaType; CopyToWmMediaType and CopyText are the
 * answering side of the same two-step exchange.
 */
#include "platform/wmf/com/WmMediaType.h"

#include <cstring>
#include <vector>

namespace tamo::wmf {
namespace {

constexpr ULONG kMaxFormatBytes = 0xFFFF;

}  // namespace

GUID ToGuid(const asf::Guid& guid)
{
    GUID out{};
    out.Data1 = guid.data1;
    out.Data2 = guid.data2;
    out.Data3 = guid.data3;
    std::memcpy(out.Data4, guid.data4.data(), 8);
    return out;
}

asf::Guid FromGuid(const GUID& guid)
{
    asf::Guid out;
    out.data1 = guid.Data1;
    out.data2 = guid.Data2;
    out.data3 = guid.Data3;
    std::memcpy(out.data4.data(), guid.Data4, 8);
    return out;
}

HRESULT FromWmMediaType(const WM_MEDIA_TYPE* type, asf::MediaType* out)
{
    if (!type || !out)
        return E_POINTER;
    // Both checks come before the first write, so a refused type leaves the output unchanged. A
    // null format pointer is fine as long as its length is zero.
    if (type->cbFormat > kMaxFormatBytes || (type->cbFormat > 0 && !type->pbFormat))
        return E_INVALIDARG;
    out->majorType = FromGuid(type->majortype);
    out->subType = FromGuid(type->subtype);
    // A BOOL may hold any nonzero value for true; the comparison reduces it to a real bool.
    out->fixedSizeSamples = type->bFixedSizeSamples != FALSE;
    out->temporalCompression = type->bTemporalCompression != FALSE;
    out->sampleSizeBytes = type->lSampleSize;
    out->formatType = FromGuid(type->formattype);
    // The bytes are copied, so the result does not depend on the caller's structure afterwards.
    out->format.assign(type->pbFormat, type->pbFormat + type->cbFormat);
    return S_OK;
}

HRESULT CopyToWmMediaType(const asf::MediaType& type, WM_MEDIA_TYPE* out, DWORD* sizeBytes)
{
    if (!sizeBytes)
        return E_POINTER;
    // Structure and format block share one buffer: an 18-byte format needs sizeof(WM_MEDIA_TYPE) +
    // 18 bytes.
    const DWORD needed = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + type.format.size());
    if (!out) {
        *sizeBytes = needed;
        return S_OK;
    }
    if (*sizeBytes < needed) {
        *sizeBytes = needed;
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    out->majortype = ToGuid(type.majorType);
    out->subtype = ToGuid(type.subType);
    out->bFixedSizeSamples = type.fixedSizeSamples;
    out->bTemporalCompression = type.temporalCompression;
    out->lSampleSize = type.sampleSizeBytes;
    out->formattype = ToGuid(type.formatType);
    // No object is attached, so the caller has nothing to release.
    out->pUnk = nullptr;
    out->cbFormat = static_cast<ULONG>(type.format.size());
    // Points just past the structure, inside the caller's own buffer. The pointer is absolute, so
    // a byte copy of the buffer elsewhere would still refer to this one.
    out->pbFormat = type.format.empty() ? nullptr : reinterpret_cast<BYTE*>(out + 1);
    if (!type.format.empty())
        std::memcpy(out->pbFormat, type.format.data(), type.format.size());
    *sizeBytes = needed;
    return S_OK;
}

HRESULT ReadMediaType(IWMMediaProps* props, asf::MediaType* out)
{
    if (!props)
        return E_POINTER;
    DWORD size = 0;
    HRESULT hr = props->GetMediaType(nullptr, &size);
    if (FAILED(hr))
        return hr;
    if (size < sizeof(WM_MEDIA_TYPE) || size > sizeof(WM_MEDIA_TYPE) + kMaxFormatBytes)
        return E_INVALIDARG;
    // WM_MEDIA_TYPE holds pointers: keep the buffer aligned for them.
    std::vector<ULONGLONG> buffer((size + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG));
    // The element count was rounded up to whole 8-byte units: a size of 90 gives 12 elements, or
    // 96 bytes.
    auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
    hr = props->GetMediaType(type, &size);
    if (FAILED(hr))
        return hr;
    // The format block is copied from behind the structure: it must lie in
    // what the buffer holds, whatever the implementation wrote.
    const auto* first = reinterpret_cast<const BYTE*>(buffer.data()) + sizeof(WM_MEDIA_TYPE);
    const auto* end = reinterpret_cast<const BYTE*>(buffer.data()) + size;
    if (type->cbFormat > 0 && (type->pbFormat < first || type->pbFormat > end ||
                               type->cbFormat > static_cast<size_t>(end - type->pbFormat)))
        return E_INVALIDARG;
    return FromWmMediaType(type, out);
}

template <class Count>
HRESULT CopyText(const std::string& utf8, WCHAR* buffer, Count* chars)
{
    if (!chars)
        return E_POINTER;
    const std::wstring wide = Widen(utf8);
    // Counted in UTF-16 units with the terminator, so "Video" needs 6.
    const size_t needed = wide.size() + 1;
    // The largest value of Count is the limit: with a WORD, 65535 units still pass and 65536 are
    // refused.
    if (needed > static_cast<Count>(-1))
        return E_UNEXPECTED;
    if (!buffer) {
        *chars = static_cast<Count>(needed);
        return S_OK;
    }
    if (*chars < needed) {
        *chars = static_cast<Count>(needed);
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, wide.c_str(), needed * sizeof(WCHAR));
    *chars = static_cast<Count>(needed);
    return S_OK;
}
// The template body is visible only in this file, so callers can link only against the count types
// instantiated here.
template HRESULT CopyText<WORD>(const std::string&, WCHAR*, WORD*);
template HRESULT CopyText<DWORD>(const std::string&, WCHAR*, DWORD*);

std::wstring Widen(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    // The explicit length leaves the terminator out of the count, so the string has exactly the
    // converted characters. A failed conversion returns 0 and ends as an empty string.
    const int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(chars > 0 ? chars : 0, L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), chars);
    return wide;
}

std::string Narrow(const WCHAR* text)
{
    if (!text || !*text)
        return {};
    // Length -1 makes the call read up to the terminator and count it: "ab" gives 3 bytes, and the
    // last one is dropped below.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), bytes, nullptr, nullptr);
    if (!narrow.empty())
        narrow.pop_back();  // terminator
    return narrow;
}

}  // namespace tamo::wmf

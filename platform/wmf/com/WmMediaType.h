#pragma once
// Conversions between Windows Media's structures and the layer's own types.
#include <windows.h>
#include <wmsdkidl.h>

#include <string>

#include "platform/wmf/asf/MediaType.h"

namespace tamo::wmf {

GUID ToGuid(const asf::Guid& guid);
asf::Guid FromGuid(const GUID& guid);

// E_INVALIDARG for a format block the layer does not take (over 64 KiB).
HRESULT FromWmMediaType(const WM_MEDIA_TYPE* type, asf::MediaType* out);

// IWMMediaProps::GetMediaType: with no buffer the size needed; with a buffer
// too small HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER). The format block
// is copied behind the structure in the caller's buffer.
HRESULT CopyToWmMediaType(const asf::MediaType& type, WM_MEDIA_TYPE* out, DWORD* sizeBytes);

// Reads a media type through IWMMediaProps (any implementation).
HRESULT ReadMediaType(IWMMediaProps* props, asf::MediaType* out);

// Text getters of the Windows Media interfaces: with no buffer the length
// needed (with the terminator), else the text when it fits.
template <class Count>
HRESULT CopyText(const std::string& utf8, WCHAR* buffer, Count* chars);
std::wstring Widen(const std::string& utf8);
std::string Narrow(const WCHAR* text);

}  // namespace tamo::wmf

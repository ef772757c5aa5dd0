#include "platform/wmf/com/WmInputProps.h"

#include "platform/wmf/com/WmfApi.h"
#include "platform/wmf/com/WmMediaType.h"

namespace tamo::wmf {

void* WmInputProps::QueryBase(REFIID iid) {
  return iid == __uuidof(IWMMediaProps) ? static_cast<IWMMediaProps*>(this) : nullptr;
}

HRESULT WmInputProps::GetType(GUID* type) {
  if (!type) return E_POINTER;
  *type = ToGuid(type_.majorType);
  return S_OK;
}

HRESULT WmInputProps::GetMediaType(WM_MEDIA_TYPE* type, DWORD* sizeBytes) {
  return CopyToWmMediaType(type_, type, sizeBytes);
}

HRESULT WmInputProps::SetMediaType(WM_MEDIA_TYPE* type) {
  asf::MediaType media;
  const HRESULT hr = FromWmMediaType(type, &media);
  if (FAILED(hr)) return hr;
  if (!input_->Accepts(media)) return NS_E_INVALID_INPUT_FORMAT;
  type_ = std::move(media);
  return S_OK;
}

HRESULT WmInputProps::GetConnectionName(WCHAR* name, WORD* chars) { return CopyText(connectionName_, name, chars); }

HRESULT WmInputProps::GetGroupName(WCHAR* name, WORD* chars) { return CopyText(std::string(), name, chars); }

}  // namespace tamo::wmf

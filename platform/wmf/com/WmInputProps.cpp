/*
 * Answers media type queries from a stored type and lets the caller change it only to one that the
 * writer's input accepts. Structures and text are converted by the helpers shared with the other
 * Windows Media objects.
 */
#include "platform/wmf/com/WmInputProps.h"

#include "platform/wmf/com/WmfApi.h"
#include "platform/wmf/com/WmMediaType.h"

namespace tamo::wmf {

void* WmInputProps::QueryBase(REFIID iid)
{
    return iid == __uuidof(IWMMediaProps) ? static_cast<IWMMediaProps*>(this) : nullptr;
}

HRESULT WmInputProps::GetType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = ToGuid(m_type.majorType);
    return S_OK;
}

HRESULT WmInputProps::GetMediaType(WM_MEDIA_TYPE* type, DWORD* sizeBytes)
{
    return CopyToWmMediaType(m_type, type, sizeBytes);
}

HRESULT WmInputProps::SetMediaType(WM_MEDIA_TYPE* type)
{
    // The candidate is converted and checked in a local, so a malformed or refused type leaves
    // m_type as it was.
    asf::MediaType media;
    const HRESULT hr = FromWmMediaType(type, &media);
    if (FAILED(hr))
        return hr;
    if (!m_input->Accepts(media))
        return NS_E_INVALID_INPUT_FORMAT;
    m_type = std::move(media);
    return S_OK;
}

HRESULT WmInputProps::GetConnectionName(WCHAR* name, WORD* chars)
{
    return CopyText(m_connectionName, name, chars);
}

HRESULT WmInputProps::GetGroupName(WCHAR* name, WORD* chars)
{
    return CopyText(std::string(), name, chars);
}

}  // namespace tamo::wmf

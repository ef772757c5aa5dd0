/*
 * Serves one media type and connection name to callers, translating between the stored
 * asf::MediaType and the WM_MEDIA_TYPE form.
 */
#include "platform/wmf/com/WmOutputProps.h"

#include "platform/wmf/com/WmMediaType.h"

namespace tamo::wmf {

// IWMOutputMediaProps derives from IWMMediaProps, so the base id gets this same object; null means
// the id is not a base handled here.
void* WmOutputProps::QueryBase(REFIID iid)
{
    return iid == __uuidof(IWMMediaProps) ? static_cast<IWMMediaProps*>(this) : nullptr;
}

HRESULT WmOutputProps::GetType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = ToGuid(m_type.majorType);
    return S_OK;
}

HRESULT WmOutputProps::GetMediaType(WM_MEDIA_TYPE* type, DWORD* sizeBytes)
{
    return CopyToWmMediaType(m_type, type, sizeBytes);
}

HRESULT WmOutputProps::SetMediaType(WM_MEDIA_TYPE* type)
{
    return FromWmMediaType(type, &m_type);
}

HRESULT WmOutputProps::GetStreamGroupName(WCHAR* name, WORD* chars)
{
    return CopyText(std::string(), name, chars);
}

HRESULT WmOutputProps::GetConnectionName(WCHAR* name, WORD* chars)
{
    return CopyText(m_connectionName, name, chars);
}

}  // namespace tamo::wmf

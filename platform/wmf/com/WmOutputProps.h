#pragma once
// One reader output's media type as IWMOutputMediaProps: the stream's own
// type (samples are delivered as stored) and the output's connection name.
#include <windows.h>
#include <wmsdkidl.h>

#include <string>

#include "platform/wmf/asf/MediaType.h"
#include "platform/wmf/com/ComObject.h"

namespace tamo::wmf {

class WmOutputProps final : public ComObject<IWMOutputMediaProps> {
public:
    WmOutputProps(asf::MediaType type, std::string connectionName)
        : m_type(std::move(type)), m_connectionName(std::move(connectionName))
    {}

    const asf::MediaType& Type() const { return m_type; }

    HRESULT STDMETHODCALLTYPE GetType(GUID* type) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE* type, DWORD* sizeBytes) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetStreamGroupName(WCHAR* name, WORD* chars) override;
    HRESULT STDMETHODCALLTYPE GetConnectionName(WCHAR* name, WORD* chars) override;

protected:
    void* QueryBase(REFIID iid) override;

private:
    asf::MediaType m_type;
    std::string m_connectionName;
};

}  // namespace tamo::wmf

#pragma once
// A writer input's media type as IWMInputMediaProps. SetMediaType refuses
// types the input cannot take with NS_E_INVALID_INPUT_FORMAT, which is how
// the recorder's encoder filters find a matching format.
#include <windows.h>
#include <wmsdkidl.h>

#include <memory>

#include "platform/wmf/codec/StreamInput.h"
#include "platform/wmf/com/ComObject.h"

namespace tamo::wmf {

class WmInputProps final : public ComObject<IWMInputMediaProps> {
public:
    WmInputProps(std::shared_ptr<const StreamInput> input, asf::MediaType type, std::string connectionName)
        : m_input(std::move(input)), m_type(std::move(type)), m_connectionName(std::move(connectionName))
    {}

    HRESULT STDMETHODCALLTYPE GetType(GUID* type) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE* type, DWORD* sizeBytes) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetConnectionName(WCHAR* name, WORD* chars) override;
    HRESULT STDMETHODCALLTYPE GetGroupName(WCHAR* name, WORD* chars) override;

protected:
    void* QueryBase(REFIID iid) override;

private:
    std::shared_ptr<const StreamInput> m_input;
    asf::MediaType m_type;
    std::string m_connectionName;
};

}  // namespace tamo::wmf

#pragma once
// Loads profiles from their XML text.
#include <windows.h>
#include <wmsdkidl.h>

#include "platform/wmf/com/ComObject.h"

namespace tamo::wmf {

// Returned by LoadProfileByData for text that is no usable profile.
inline const HRESULT kInvalidProfileText = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

class WmProfileManager final : public ComObject<IWMProfileManager> {
public:
    HRESULT STDMETHODCALLTYPE CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) override;
    HRESULT STDMETHODCALLTYPE LoadProfileByID(REFGUID id, IWMProfile** profile) override;
    HRESULT STDMETHODCALLTYPE LoadProfileByData(const WCHAR* text, IWMProfile** profile) override;
    HRESULT STDMETHODCALLTYPE SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* chars) override;
    HRESULT STDMETHODCALLTYPE GetSystemProfileCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE LoadSystemProfile(DWORD index, IWMProfile** profile) override;
};

}  // namespace tamo::wmf

#pragma once
// Capture devices of the machine, listed and bound by their friendly names
// through DirectShow's system device enumerator. User-interface thread only;
// COM must be initialised by the caller.
#include <windows.h>
#define NO_DSHOW_STRSAFE
#include <dshow.h>

#include <string>
#include <vector>

namespace morvu {

class CEncDeviceEnum {
public:
    virtual ~CEncDeviceEnum() = default;

    // Replaces the list with the friendly names of the category's devices, in
    // the enumerator's order. An empty or failing category leaves it empty.
    // Throws SystemException when the system device enumerator is missing.
    void Enumerate(REFGUID category);

    // Binds the first device of the category whose friendly name equals `name`
    // exactly (case-sensitive). Always S_OK: *filter stays null when no device
    // matches or binding fails. Throws like Enumerate.
    static HRESULT BindDevice(REFGUID category, const std::wstring& name, IBaseFilter** filter);

    const std::vector<std::wstring>& Names() const { return m_names; }

private:
    std::vector<std::wstring> m_names;
};

class CEncAudioDeviceEnum : public CEncDeviceEnum {
public:
    void Enumerate() { CEncDeviceEnum::Enumerate(CLSID_AudioInputDeviceCategory); }
};

class CEncVideoDeviceEnum : public CEncDeviceEnum {
public:
    void Enumerate() { CEncDeviceEnum::Enumerate(CLSID_VideoInputDeviceCategory); }
};

}  // namespace morvu

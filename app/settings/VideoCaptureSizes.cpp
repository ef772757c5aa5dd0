/*
 * Lists the frame sizes that a DirectShow camera offers. EnumVideoCaptureSizes turns a device name
 * into a filter and hands it to GetFilterVideoSizes, which walks the media types of the first
 * output pin and sorts what AddSize gathers. Each function releases the COM references it gains,
 * except that FirstOutputPin passes its pin on to the caller.
 */
#include "app/settings/VideoCaptureSizes.h"

#include "app/settings/AppSettings.h"
#include "recorder/EncDeviceEnum.h"

#include <dvdmedia.h>

namespace {

// Frees a media type as the enumerator hands it out. The structure goes last, because the format
// block and the pUnk reference are reached through it.
void FreeMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    if (type->cbFormat)
        CoTaskMemFree(type->pbFormat);
    if (type->pUnk)
        type->pUnk->Release();
    CoTaskMemFree(type);
}

// The pin returned still carries the reference that Next added, and the caller must release it;
// input pins passed over are released here.
IPin* FirstOutputPin(IBaseFilter* filter)
{
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || !pins)
        return nullptr;
    IPin* found = nullptr;
    IPin* pin = nullptr;
    while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
            found = pin;
        } else {
            pin->Release();
        }
    }
    pins->Release();
    return found;
}

void AddSize(const AM_MEDIA_TYPE& type, std::vector<std::pair<std::int32_t, std::int32_t>>& sizes)
{
    if (!type.pbFormat)
        return;
    // The block must be at least as large as the header before it is read as one; formattype alone
    // does not ensure that.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        sizes.emplace_back(info->bmiHeader.biWidth, info->bmiHeader.biHeight);
    } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        sizes.emplace_back(info->bmiHeader.biWidth, info->bmiHeader.biHeight);
    }
}

}  // namespace

void EnumVideoCaptureSizes(const char* friendlyName,
                           std::vector<std::pair<std::int32_t, std::int32_t>>& sizes)
{
    sizes.clear();
    if (!friendlyName || !*friendlyName)
        return;
    // The count includes the terminating null, so "cam" gives 4, and the resize below drops that
    // character again. A failed conversion gives 0, and the name ends up empty.
    int count = MultiByteToWideChar(CP_ACP, 0, friendlyName, -1, nullptr, 0);
    std::wstring name(static_cast<size_t>(count > 0 ? count : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, friendlyName, -1, name.data(), count);
    name.resize(name.size() - 1);

    IBaseFilter* filter = nullptr;
    morvu::CEncDeviceEnum::BindDevice(CLSID_VideoInputDeviceCategory, name, &filter);
    if (!filter)
        return;
    GetFilterVideoSizes(filter, sizes);
    filter->Release();
}

void GetFilterVideoSizes(IBaseFilter* filter, std::vector<std::pair<std::int32_t, std::int32_t>>& sizes)
{
    sizes.clear();
    if (IPin* pin = FirstOutputPin(filter)) {
        IEnumMediaTypes* types = nullptr;
        if (SUCCEEDED(pin->EnumMediaTypes(&types)) && types) {
            AM_MEDIA_TYPE* type = nullptr;
            while (types->Next(1, &type, nullptr) == S_OK) {
                if (type)
                    AddSize(*type, sizes);
                FreeMediaType(type);
                // Cleared so that the pointer just freed cannot be taken for a new type on the
                // next turn.
                type = nullptr;
            }
            types->Release();
        }
        pin->Release();
    }
    SortVideoSizes(sizes);
}

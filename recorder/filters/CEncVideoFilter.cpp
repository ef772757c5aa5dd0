/*
 * Accepts a camera type when its major type, subtype, format type and frame size equal those of a
 * writer input format and the input does not reject the full type.
 */
#include "recorder/filters/CEncVideoFilter.h"

#include "platform/wmf/com/WmfApi.h"
#include "recorder/filters/InputFormat.h"

namespace morvu {

const CLSID CLSID_EncVideoFilter = {
    0xfc2b2fa8, 0x252f, 0x4431, {0xa7, 0x05, 0x38, 0x1b, 0x65, 0x8a, 0x2c, 0xc8}};

CEncVideoFilter::CEncVideoFilter(HRESULT* result)
    : CEncBaseFilter(CLSID_EncVideoFilter, TEXT("Morvu EncVideoFilter"), result)
{}

bool CEncVideoFilter::MatchInputFormat(const CMediaType& offered, IWMInputMediaProps* format)
{
    const InputFormat input(format);
    const WM_MEDIA_TYPE* wanted = input.Type();
    if (!wanted || offered.majortype != wanted->majortype || offered.subtype != wanted->subtype ||
        offered.formattype != wanted->formattype || offered.formattype != FORMAT_VideoInfo)
        return false;
    if (!offered.pbFormat || !wanted->pbFormat || offered.cbFormat < sizeof(VIDEOINFOHEADER) ||
        wanted->cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    const auto* a = reinterpret_cast<const VIDEOINFOHEADER*>(offered.pbFormat);
    const auto* b = reinterpret_cast<const VIDEOINFOHEADER*>(wanted->pbFormat);
    // The sign counts too: a height of -240 (top-down rows) does not match 240.
    if (a->bmiHeader.biWidth != b->bmiHeader.biWidth || a->bmiHeader.biHeight != b->bmiHeader.biHeight)
        return false;
    // The input has the last word on what it can take.
    const AM_MEDIA_TYPE& type = offered;
    // AM_MEDIA_TYPE and WM_MEDIA_TYPE share one layout, which the cast relies on. The type set
    // here stays in the format object that CheckMediaType then passes to SetInputProps.
    return format->SetMediaType(const_cast<WM_MEDIA_TYPE*>(reinterpret_cast<const WM_MEDIA_TYPE*>(&type))) !=
           NS_E_INVALID_INPUT_FORMAT;
}

}  // namespace morvu

// The library's one COM class and its registration with COM and the filter
// mapper; DllMain, DllGetClassObject and DllCanUnloadNow are the base
// layer's.
#include "filters/colorconvert/CYuvToRgbFilter.h"
#include "filters/colorconvert/ColorConvertIds.h"
#include "platform/dshow/ClassFactory.h"

namespace {

const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &GUID_NULL}};

const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
};

const AMOVIESETUP_FILTER kFilter = {&CLSID_YuvToRgbFilter, YUVTORGB_FILTER_NAME, YUVTORGB_MERIT, 2, kPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {YUVTORGB_FILTER_NAME, &CLSID_YuvToRgbFilter, CYuvToRgbFilter::CreateInstance, nullptr, &kFilter},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return AMovieDllRegisterServer2(TRUE);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return AMovieDllRegisterServer2(FALSE);
}

// The library's factory template, registration and logger set-up.
#include "filters/skylet/CAvRendererFilter.h"
#include "filters/skylet/SkyletIds.h"
#include "log/Logger.h"
#include "platform/dshow/ClassFactory.h"

using namespace morvu;

namespace {

const AMOVIESETUP_MEDIATYPE kScreenType[] = {{&skylet::kScreenMajorType, &skylet::kScreenSubtype}};

const AMOVIESETUP_PIN kPins[] = {{const_cast<LPWSTR>(skylet::kRegisteredPinName), FALSE, FALSE, FALSE, FALSE,
                                  &CLSID_NULL, nullptr, 1, kScreenType}};

const AMOVIESETUP_FILTER kFilter = {&skylet::kFilterClassId, skylet::kFilterName, skylet::kFilterMerit, 1,
                                    kPins};

// While the library is loaded its loggers pass warnings and worse only; it
// attaches no appender, and leaves none behind when it goes.
struct LibraryLoggers {
    LibraryLoggers()
    {
        Logger::GetLogger("Morvu").SetLevel(LogLevels::WARNING);
        Logger::GetLogger("Morvu.VncDisplay").SetLevel(LogLevels::WARNING);
    }
    ~LibraryLoggers() { Logger::GetLogger("Morvu.VncDisplay").RemoveAllAppenders(); }
} s_loggers;

}  // namespace

CFactoryTemplate g_Templates[] = {
    {skylet::kFilterName, &skylet::kFilterClassId, CAvRendererFilter::CreateInstance, nullptr, &kFilter},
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

// The library's factory template, registration and logger set-up.
#include "filters/streamreader/CAsfReaderFilter.h"
#include "filters/streamreader/StreamReaderIds.h"
#include "log/DebugOutputAppender.h"
#include "log/Logger.h"
#include "platform/dshow/ClassFactory.h"

using namespace morvu;

namespace {

const AMOVIESETUP_MEDIATYPE kOutputType[] = {{&MEDIATYPE_Video, &GUID_NULL}};

const AMOVIESETUP_PIN kPins[] = {{const_cast<LPWSTR>(streamreader::kRegisteredPinName), FALSE, TRUE, FALSE,
                                  TRUE, &CLSID_NULL, nullptr, 1, kOutputType}};

const AMOVIESETUP_FILTER kFilter = {&streamreader::kFilterClassId, streamreader::kFilterName,
                                    streamreader::kFilterMerit, 1, kPins};

// While the library is loaded its logger writes warnings and worse to the
// debugger output; it leaves no appender behind when it goes.
struct LibraryLogger {
    LibraryLogger()
    {
        const Logger logger = Logger::GetLogger(streamreader::kLoggerName);
        logger.AddAppender(RefPtr<LogAppender>(new DebugOutputAppender()));
        logger.SetLevel(LogLevels::WARNING);
    }
    ~LibraryLogger() { Logger::GetLogger(streamreader::kLoggerName).RemoveAllAppenders(); }
} s_logger;

}  // namespace

CFactoryTemplate g_Templates[] = {
    {streamreader::kFilterName, &streamreader::kFilterClassId, CAsfReaderFilter::CreateInstance, nullptr,
     &kFilter},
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

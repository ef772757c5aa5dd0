/*
 * Loads a library and looks up one function in it, keeping the library loaded until the destructor
 * so that the pointer stays callable.
 */
#include "remote/display/gdi/RuntimeFunction.h"

#include "log/Logger.h"

namespace morvu {
namespace {

const Logger s_log = Logger::GetLogger("Morvu.Skylet");

}  // namespace

RuntimeFunction::RuntimeFunction(const char* libraryName, const char* functionName)
    : m_library(::LoadLibraryA(libraryName))
{
    // The error is read before the log statement can change it.
    if (!m_library) {
        const int error = static_cast<int>(::GetLastError());
        s_log.Severe().Printf("DLL %s not found (%d)", libraryName, error);
        // m_function stays null, so Found() is false and the destructor has nothing to free.
        return;
    }
    m_function = ::GetProcAddress(m_library, functionName);
    if (!m_function) {
        const int error = static_cast<int>(::GetLastError());
        s_log.Severe().Printf("proc %s not found in %s (%d)", functionName, libraryName, error);
    }
}

RuntimeFunction::~RuntimeFunction()
{
    if (m_library)
        ::FreeLibrary(m_library);
}

}  // namespace morvu

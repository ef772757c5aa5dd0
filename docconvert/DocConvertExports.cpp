// The library's exports: the environment table and the forwarding calls.
#include <windows.h>

#include <memory>

#include "docconvert/CPPTConverter.h"
#include "docconvert/CPrintConverter.h"
#include "docconvert/ConverterEnvironments.h"
#include "docconvert/DocConvert.h"

using namespace tamo::docconvert;

namespace {

// Set when the library is loaded and passed to each CPrintConverter.
HINSTANCE g_module = nullptr;

// Looks the handle up, then runs the call with the table lock already released, so a long
// conversion does not hold up calls on other handles. An exception from the converter ends here as
// E_FAIL instead of crossing the exported C interface.
template <typename Call>
HRESULT WithConverter(int handle, Call call)
{
    // Held for the call: a destroy meanwhile cannot free it under us.
    const std::shared_ptr<IDocConverter> converter = ConverterEnvironments::Instance().Find(handle);
    if (!converter)
        return kUnknownEnvironment;
    try {
        return call(*converter);
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

// Bookkeeping only: COM is taken up inside the calls that need it and given
// back by DocCvtDestroyEnv; nothing may run under the loader lock.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        ::DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

HRESULT WINAPI DocCvtCreateEnv(int* handle, const wchar_t* type)
{
    if (!handle || !type)
        return E_INVALIDARG;
    try {
        std::unique_ptr<IDocConverter> converter;
        // The comparison ignores case, and -1 marks both strings as zero-terminated: "PPT" picks
        // CPPTConverter, while "pptx" falls to CPrintConverter.
        if (::CompareStringOrdinal(type, -1, L"ppt", -1, TRUE) == CSTR_EQUAL)
            converter = std::make_unique<CPPTConverter>();
        else
            converter = std::make_unique<CPrintConverter>(g_module);
        return ConverterEnvironments::Instance().Add(std::move(converter), handle);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT WINAPI DocCvtDestroyEnv(int handle)
{
    // A second destroy of the same handle finds nothing and answers kUnknownEnvironment, since
    // handles are not reused.
    return ConverterEnvironments::Instance().Remove(handle) ? S_OK : kUnknownEnvironment;
}

HRESULT WINAPI DocCvtOpenFile(int handle, const wchar_t* path)
{
    return WithConverter(handle, [&](IDocConverter& c) { return c.OpenFile(path); });
}

HRESULT WINAPI DocCvtCloseFile(int handle)
{
    return WithConverter(handle, [&](IDocConverter& c) { return c.CloseFile(); });
}

HRESULT WINAPI DocCvtConvert(int handle, PageCallback callback, void* user)
{
    return WithConverter(handle, [&](IDocConverter& c) { return c.Convert(callback, user); });
}

HRESULT WINAPI DocCvtGetPageNum(int handle, int* count)
{
    return WithConverter(handle, [&](IDocConverter& c) { return c.GetPageNum(count); });
}

HRESULT WINAPI DocCvtGetPageTitle(int handle, int index, wchar_t* buffer, int length)
{
    return WithConverter(handle, [&](IDocConverter& c) { return c.GetPageTitle(index, buffer, length); });
}

HRESULT WINAPI DocCvtGetPagePath(int handle, int index, wchar_t* buffer, int length)
{
    return WithConverter(handle, [&](IDocConverter& c) { return c.GetPagePath(index, buffer, length); });
}

HRESULT WINAPI DocCvtGetLastError(int handle, wchar_t* buffer, int length)
{
    // An unknown handle is answered before the buffer is touched. Otherwise the result is the
    // converter's last error code, not the outcome of this read, so a failure here can stem from
    // an earlier call.
    return WithConverter(handle, [&](IDocConverter& c) { return c.GetLastError(buffer, length); });
}

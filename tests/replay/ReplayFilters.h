#pragma once
// The replay's three filters registered from this build (the start-up tests
// register stand-ins under the same class ids), a message pump, and
// recordings rewritten with another "Version" header value.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace replaytest {

inline bool RegisterLibrary(const wchar_t* library)
{
    HMODULE module = LoadLibraryW(library);
    if (!module)
        return false;
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const auto enter =
        reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    const bool done = enter && SUCCEEDED(enter());
    FreeLibrary(module);
    return done;
}

inline void RegisterReplayFilters()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (const wchar_t* library : {TAMO_STREAMREADER_FILTER, TAMO_SKYLET_FILTER, TAMO_COLORCONVERT_FILTER})
        if (!RegisterLibrary(library))
            ADD_FAILURE() << "cannot register the filter library";
    CoUninitialize();
}

// Dispatches this thread's messages for about `ms`, as the replay dialog's
// loop would while the graph's threads post to the canvas.
inline void PumpMessagesFor(DWORD ms)
{
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

// The recording's bytes with the DWORD of its "Version" attribute replaced.
inline bool WriteWithVersion(std::string bytes, std::uint32_t version, const std::filesystem::path& path)
{
    const char name[] = "V\0e\0r\0s\0i\0o\0n\0\0";
    const std::size_t at = bytes.find(std::string(name, sizeof name));
    // Name, then a 16-bit type and a 16-bit length before the value.
    if (at == std::string::npos || at + sizeof name + 8 > bytes.size())
        return false;
    std::memcpy(&bytes[at + sizeof name + 4], &version, sizeof version);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace replaytest

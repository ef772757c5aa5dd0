#pragma once
// What the kernel tests share: COM on the test thread, profile paths,
// source lists naming the test capture devices, and a kernel configured in
// the recording controller's order.
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>

#include "recorder/kernel/CEncKernel.h"
#include "recorder/profile/CEncProfile.h"
#include "recorder/source/CEncSourceGroupList.h"

namespace morvu::test {

inline constexpr wchar_t kToneDevice[] = L"Tamo Test Tone";
inline constexpr wchar_t kCameraDevice[] = L"Tamo Test Camera";

struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope() { CoUninitialize(); }
};

std::wstring Widen(const std::string& text);
// A shipped profile file ("tamo.prx", ...).
std::wstring ProfilePath(const char* name);
// The folder of the shipped profiles, with a trailing separator.
std::string ProfileFolder();

// One group: the audio device, then the camera when one is named.
CEncSourceGroupList Sources(const std::wstring& audio, const std::wstring& camera = L"");

struct LessonSetup {
    const char* profile = "tamo_nv.prx";
    bool camera = false;
    bool screenSuspended = true;
    std::string server;  // "host:port"
    std::string password;
};

// Configures, prepares, builds and starts the preview, as the controller
// does; the kernel then only waits for Start.
std::unique_ptr<CEncKernel> PreparedKernel(const LessonSetup& setup, const std::wstring& file);

// Dispatches this thread's messages for `ms` (the user-interface thread
// during a recording).
void PumpFor(DWORD ms);

}  // namespace morvu::test

/*
 * Builds a kernel that is ready for Start and keeps the test thread's messages moving while it
 * records. PreparedKernel turns a LessonSetup into source list, profile and output file, applies
 * them in a fixed order and ends with the preview running. Tests then call Start themselves and
 * wait with PumpFor, which dispatches window messages instead of just sleeping.
 */
#include "KernelTestSupport.h"

namespace morvu::test {

std::wstring Widen(const std::string& text)
{
    // The first call only measures. As the length is passed explicitly, no terminator is counted;
    // empty text gives size 0 and so an empty result.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::wstring ProfilePath(const char* name)
{
    return Widen(ProfileFolder() + name);
}

std::string ProfileFolder()
{
    return std::string(TAMO_SOURCE_DIR) + "/recorder/profiles/";
}

CEncSourceGroupList Sources(const std::wstring& audio, const std::wstring& camera)
{
    CEncSourceGroup group;
    group.name = L"source group";
    CEncSource sound;
    sound.type = L"audio";
    sound.scheme = L"device";
    sound.input_source = audio;
    group.source.push_back(sound);
    // An empty camera name leaves the group with sound alone.
    if (!camera.empty()) {
        CEncSource video;
        video.type = L"video";
        video.scheme = L"device";
        video.input_source = camera;
        group.source.push_back(video);
    }
    CEncSourceGroupList list;
    list.source_group.push_back(group);
    return list;
}

std::unique_ptr<CEncKernel> PreparedKernel(const LessonSetup& setup, const std::wstring& file)
{
    auto kernel = std::make_unique<CEncKernel>();
    kernel->SetScreenSuspended(setup.screenSuspended);
    kernel->SetSourceGroupList(Sources(kToneDevice, setup.camera ? kCameraDevice : L""));
    kernel->CheckSources();
    kernel->SetServer(setup.server.c_str(), setup.password.c_str());
    kernel->SetColorMode(0);
    kernel->SetUpdateInterval(0);
    CEncProfile profile;
    profile.Load(ProfilePath(setup.profile));
    kernel->SetProfile(profile);
    // A refused output file ends the setup before anything is prepared; callers must check for
    // null.
    if (!kernel->SetOutputFile(file))
        return nullptr;
    kernel->SetDisplay(nullptr);
    kernel->SetVideoSize(320, 240);
    kernel->EnablePreview(false);
    kernel->PrepareEncode();
    kernel->BuildWriterAndGraph();
    kernel->StartPreview();
    return kernel;
}

void PumpFor(DWORD ms)
{
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // With no handles to wait for, this returns on new input or after 10 ms, so the loop
        // neither spins nor leaves messages waiting. The total can overrun ms slightly.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

}  // namespace morvu::test

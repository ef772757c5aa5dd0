#pragma once
// A small video-only graph that shows the camera outside a recording: the
// camera's capture filter connected to the GDI preview renderer, whose
// window the video preview window takes over. Every operation holds the
// object's mutex; failures are the CEncException family.
#include <windows.h>

#include <memory>

struct IVideoWindow;

namespace morvu {

class CEncSourceGroupList;

class CEncPreview {
public:
    static constexpr DWORD kStopWaitMs = 3000;

    CEncPreview();
    ~CEncPreview();
    CEncPreview(const CEncPreview&) = delete;
    CEncPreview& operator=(const CEncPreview&) = delete;

    void SetSourceGroupList(const CEncSourceGroupList& sources);
    // Creates the camera's capture filter once and lets it go.
    void CheckSource();
    // A capture format of this size when the camera offers one, else its default.
    void BuildGraph(int width, int height);
    void Run();
    void Stop();
    // The renderer's window with a reference for the caller.
    void GetVideoWindow(IVideoWindow** window);

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

}  // namespace morvu

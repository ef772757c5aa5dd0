#pragma once
// The main dialog's handle on the camera picture outside a recording. The
// dialog ends a preview by deleting this object (before recording, replay
// and at close) and makes a new one to show the camera again.
#include <cstdint>
#include <memory>
#include <string>

struct IVideoWindow;

namespace morvu {

class CEncPreview;

// What the preview needs from the settings.
struct CameraPreviewSetup {
    std::wstring audioDevice;
    std::wstring videoDevice;
    std::int32_t videoWidth = 176;
    std::int32_t videoHeight = 144;
};

class CCameraPreview {
public:
    CCameraPreview();
    ~CCameraPreview();
    CCameraPreview(const CCameraPreview&) = delete;
    CCameraPreview& operator=(const CCameraPreview&) = delete;

    // Throws CApException 26000 while previewing, 26012 without an audio
    // device and 26013 without a camera; the graph's failures pass through.
    void Start(const CameraPreviewSetup& setup);
    bool IsPreviewing() const { return m_previewing; }
    // The renderer's window with a reference for the caller; null without a session.
    void GetVideoWindow(IVideoWindow** window);

private:
    std::unique_ptr<CEncPreview> m_session;
    bool m_previewing = false;
};

}  // namespace morvu

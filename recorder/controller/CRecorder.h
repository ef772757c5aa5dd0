#pragma once
// The object through which the user interface records a lesson: it builds
// the kernel's inputs (capture sources, profile, output file, display),
// drives the encoder kernel through its fixed order, and is the board's
// current recorder, whose event writers write only while a recording runs.
//
// A recording starts in two steps: Start prepares and runs the capture
// graph; BeginEncoding, about two seconds later, starts writing. Stop ends
// it in either state. A Start that fails leaves nothing behind: the kernel
// is released and a lowered microphone is put back.
//
// User-interface thread only; the kernel's threads never call back here
// (its connect thread posts a message to the window named for it).
// Winsock first: the kernel's screen connection needs it before windows.h.
#include <winsock2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "recorder/events/CBoardEventRecorder.h"
#include "recorder/volume/IMixerApi.h"

struct IVideoWindow;

namespace morvu {

class CAvDispWin;
class CEncKernel;

enum class SoundSwitch { Off = 1, On };
enum class CameraUse { Off = 1, On };
// Live in Window mode; suspended in Board mode, where only board events go
// into the screen stream.
enum class ScreenCapture { Live = 1, Suspended };

// What a recording needs from the settings.
struct RecordingSetup {
    std::wstring audioDevice;  // capture devices' friendly names
    std::wstring videoDevice;
    std::string programFolder;  // with trailing backslash; holds the profiles
    std::wstring outputFile;
    std::int32_t videoWidth = 176;
    std::int32_t videoHeight = 144;
    // Empty: this session's own screen server, wherever it listens, and only
    // once it has proved itself (remote/server/OwnScreenServer.h).
    std::string serverAddress;
    // The local screen server's own password from the settings; never built in.
    std::string serverPassword;
};

class CRecorder final : public CBoardEventRecorder {
public:
    // The first recorder constructed becomes the board's current recorder.
    explicit CRecorder(IMixerApi& mixer);
    ~CRecorder() override;
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    // The profile file for these switches: the camera's whenever the camera
    // is used, else one for sound off and one for sound on.
    static const char* ProfileFileName(SoundSwitch sound, CameraUse camera);

    // Throws CApException 26000 while recording, 26012 without an audio
    // device, 26000 without a screen-server password; kernel and profile
    // failures pass through as their own exceptions. The screen connects in
    // the background: its failure is told as SetScreenFailureNotice asks.
    void Start(const RecordingSetup& setup, SoundSwitch sound, CameraUse camera, ScreenCapture screen);
    void BeginEncoding();
    // Ends a recording; nothing without one. Failures to finish the file
    // pass through after everything is released.
    void Stop();
    void Pause();
    void Resume();
    bool IsRecording() const { return m_recording; }
    bool IsPaused() const { return m_paused; }
    // The time written so far, on the clock the file's streams are stamped
    // with: 0 until BeginEncoding, then standing still while paused.
    std::uint32_t ElapsedMs() const;
    // The main dialog clears it after a successful Start and after Stop.
    void ClearPaused() { m_paused = false; }
    // The camera branch's video window (a held reference), or null.
    void GetVideoWindow(IVideoWindow** window);
    void ResumeScreenCapture();
    void SuspendScreenCapture();
    // For the recordings started after it: a screen connection that fails
    // posts `message` to `window`; ThrowScreenFailure then throws why (once).
    void SetScreenFailureNotice(HWND window, UINT message);
    void ThrowScreenFailure();
    std::uint32_t SavedMicrophoneLevel() const { return m_savedMicLevel; }

private:
    class KernelStream;

    void DropKernel();

    IMixerApi& m_mixer;
    std::unique_ptr<CAvDispWin> m_display;
    std::unique_ptr<CEncKernel> m_kernel;
    std::unique_ptr<KernelStream> m_kernelStream;
    bool m_recording = false;
    bool m_writing = false;  // BeginEncoding succeeded
    bool m_paused = false;
    bool m_screenSuspended = false;
    std::uint32_t m_savedMicLevel = 0;
    HWND m_failureWindow = nullptr;
    UINT m_failureMessage = 0;
    std::string m_audioDeviceName;  // narrow, as the mixer names it
};

}  // namespace morvu

/*
 * Drives a recording through one kernel at a time. Start builds a kernel, begins the preview and
 * attaches the board-event stream; BeginEncoding then starts the writing, and Stop takes
 * everything down again. m_recording covers the time from a successful Start to Stop, m_writing
 * only the part after BeginEncoding, and the other calls check these flags or the kernel pointer.
 * The global RecordingActive flag follows the writing and is lowered during a pause.
 */
#include "recorder/controller/CRecorder.h"

// The window classes before the kernel's DirectShow headers, whose
// windowsx.h macros clash with them.
#include "remote/display/CAvDispWin.h"

#include <utility>

#include "board/stream/CApException.h"
#include "recorder/kernel/CEncKernel.h"
#include "recorder/profile/CEncProfile.h"
#include "recorder/source/CEncSourceGroupList.h"
#include "recorder/volume/CMicrophoneHold.h"
#include "remote/display/CAvDispWin.h"
#include "remote/rfb/RecordingActive.h"
#include "uikit/system/SystemUtils.h"

namespace morvu {

namespace {

constexpr int kInternalError = 26000;
constexpr int kNoAudioDevice = 26012;

CEncSource DeviceSource(const wchar_t* type, const std::wstring& device)
{
    CEncSource source;
    source.type = type;
    source.scheme = L"device";
    source.input_source = device;
    return source;
}

// Audio is included even when sound is off; Start silences it in the kernel instead.
CEncSourceGroupList SourceList(const RecordingSetup& setup, CameraUse camera)
{
    CEncSourceGroup group;
    group.name = L"source group";
    group.source.push_back(DeviceSource(L"audio", setup.audioDevice));
    if (camera == CameraUse::On)
        group.source.push_back(DeviceSource(L"video", setup.videoDevice));
    CEncSourceGroupList list;
    list.source_group.push_back(group);
    return list;
}

// Remembers which recorder registered itself as the current one, so that the destructor of another
// leaves that registration alone.
CRecorder* g_firstRecorder = nullptr;

}  // namespace

// The kernel as the target of the board-event writers.
class CRecorder::KernelStream final : public IScreenStreamControl {
public:
    explicit KernelStream(CEncKernel& kernel) : m_kernel(kernel) {}
    void WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, DataSampleKey key) override
    {
        m_kernel.WriteDataSample(payload, sizeBytes, key);
    }
    void FlushScreenStream() override { m_kernel.FlushScreenStream(); }
    void MakeKeyPoint() override { m_kernel.MakeKeyPoint(); }

private:
    // A plain reference, so this object must be detached and destroyed before the kernel.
    CEncKernel& m_kernel;
};

CRecorder::CRecorder(IMixerApi& mixer) : m_mixer(mixer), m_display(std::make_unique<CAvDispWin>())
{
    if (!HasCurrentRecorder()) {
        SetCurrentRecorder(this);
        g_firstRecorder = this;
    }
}

CRecorder::~CRecorder()
{
    try {
        // Stop can throw while finishing the file, and an exception leaving a destructor would end
        // the program.
        Stop();
    } catch (...) {
        // The file could not be finished; nothing more can be done here.
    }
    DropKernel();
    if (g_firstRecorder == this) {
        SetCurrentRecorder(nullptr);
        g_firstRecorder = nullptr;
    }
}

// The camera decides first: with it on, the sound switch does not affect the choice.
const char* CRecorder::ProfileFileName(SoundSwitch sound, CameraUse camera)
{
    if (camera == CameraUse::On)
        return "tamo.prx";
    return sound == SoundSwitch::Off ? "tamo_na.prx" : "tamo_nv.prx";
}

// The order matters: writers are detached first, then the adapter goes, and last the kernel it
// refers to.
void CRecorder::DropKernel()
{
    AttachStream(nullptr);
    m_kernelStream.reset();
    m_kernel.reset();
}

void CRecorder::Start(const RecordingSetup& setup, SoundSwitch sound, CameraUse camera, ScreenCapture screen)
{
    // These checks come before the microphone or any member is touched, so a refused Start changes
    // nothing.
    if (m_recording)
        throw CApException(kInternalError, "It's recording right now.  Don't try to record while recording");
    if (setup.audioDevice.empty())
        throw CApException(kNoAudioDevice, "");
    if (setup.serverPassword.empty())
        throw CApException(kInternalError, "The screen server's password could not be made or read");
    m_screenSuspended = screen == ScreenCapture::Suspended;
    const CEncSourceGroupList sources = SourceList(setup, camera);
    m_audioDeviceName = AnsiFromWide(setup.audioDevice);

    CMicrophoneHold microphone(m_mixer);
    std::uint32_t lowered = 0;
    if (sound == SoundSwitch::Off) {
        lowered = microphone.Lower(m_audioDeviceName);
        // Zero means there is nothing to put back, and a level saved by an earlier recording is
        // then kept.
        if (lowered != 0)
            m_savedMicLevel = lowered;
    }
    try {
        DropKernel();
        m_kernel = std::make_unique<CEncKernel>();
        CEncKernel& kernel = *m_kernel;
        kernel.SetScreenSuspended(m_screenSuspended);
        kernel.SetSourceGroupList(sources);
        kernel.CheckSources();
        kernel.SetServer(setup.serverAddress.c_str(), setup.serverPassword.c_str());
        kernel.SetScreenFailureNotice(m_failureWindow, m_failureMessage);
        kernel.SetColorMode(0);
        kernel.SetUpdateInterval(0);
        CEncProfile profile;
        // The name is appended as it is, so programFolder must end with a path separator.
        profile.Load(WideFromAnsi(setup.programFolder + ProfileFileName(sound, camera)));
        kernel.SetProfile(profile);
        if (!kernel.SetOutputFile(setup.outputFile))
            throw CApException(kInternalError,
                               "The recording file cannot be written: " + AnsiFromWide(setup.outputFile));
        // The kernel gets a plain pointer while the recorder keeps ownership, so the failure path
        // and Stop both clear it before the kernel goes.
        kernel.SetDisplay(m_display.get());
        kernel.SetVideoSize(setup.videoWidth, setup.videoHeight);
        kernel.EnablePreview(true);
        // Sound off means silence in the file, not a quiet microphone.
        kernel.SetAudioSilent(sound == SoundSwitch::Off);
        kernel.PrepareEncode();
        kernel.BuildWriterAndGraph();
        kernel.StartPreview();
    } catch (...) {
        // Still null if creating the kernel itself threw.
        if (m_kernel)
            m_kernel->SetDisplay(nullptr);
        DropKernel();
        // Undoes only what this call lowered, then lets the original exception continue to the
        // caller.
        if (lowered != 0) {
            microphone.Restore(m_audioDeviceName, lowered);
            m_savedMicLevel = 0;
        }
        throw;
    }
    m_kernelStream = std::make_unique<KernelStream>(*m_kernel);
    m_recording = true;
    // Attached last, so board events reach the kernel only once its graph is built and the preview
    // runs.
    AttachStream(m_kernelStream.get());
}

void CRecorder::BeginEncoding()
{
    if (!m_recording)
        return;
    RecordingActive = 1;
    m_kernel->Start();
    // Set only after the kernel has started. If that throws, Stop releases the kernel without
    // asking it to finish a file.
    m_writing = true;
}

// Gives 0 during the preview, before BeginEncoding has succeeded.
std::uint32_t CRecorder::ElapsedMs() const
{
    return m_writing && m_kernel ? m_kernel->ElapsedMs() : 0;
}

void CRecorder::Stop()
{
    if (!m_recording)
        return;
    AttachStream(nullptr);
    // Cleared early, so that a second Stop returns at once even if this one throws later.
    m_recording = false;
    RecordingActive = 0;
    // Restores the microphone on each way out, including an exception from the kernel's Stop. It
    // is declared before the local kernel and so destroyed after it: the level returns only once
    // the kernel is gone.
    struct RestoreMicrophone {
        CRecorder& recorder;
        ~RestoreMicrophone()
        {
            // The level stays saved: a later recording with sound on puts it back too.
            CMicrophoneHold(recorder.m_mixer).Restore(recorder.m_audioDeviceName, recorder.m_savedMicLevel);
        }
    } restore{*this};
    // Moving the kernel into a local releases it at the end of this call, whether or not stopping
    // succeeds.
    std::unique_ptr<CEncKernel> kernel = std::move(m_kernel);
    m_kernelStream.reset();
    kernel->SetDisplay(nullptr);
    // Before writing began there is no file to finish: releasing the kernel
    // stops its graph.
    if (std::exchange(m_writing, false))
        kernel->Stop();
}

void CRecorder::Pause()
{
    if (!m_recording)
        return;
    // The kernel pauses first; if it throws, the flags still say that the recording runs.
    m_kernel->Pause();
    m_paused = true;
    RecordingActive = 0;
}

void CRecorder::Resume()
{
    if (!m_recording)
        return;
    // The reverse order of Pause: the flags say running before the kernel resumes.
    m_paused = false;
    RecordingActive = 1;
    m_kernel->Resume();
}

// The caller's pointer is nulled first, so it reads as null when there is no kernel.
void CRecorder::GetVideoWindow(IVideoWindow** window)
{
    if (!window)
        return;
    *window = nullptr;
    if (m_kernel)
        m_kernel->GetVideoWindow(window);
}

void CRecorder::ResumeScreenCapture()
{
    // Does nothing when the screen is already connected, so repeated calls do not restart it.
    if (m_recording && !m_kernel->IsScreenConnected())
        m_kernel->ResumeScreen();
}

void CRecorder::SuspendScreenCapture()
{
    // A connect still under way ends too.
    if (m_recording && (m_kernel->IsScreenConnected() || m_kernel->IsScreenConnecting()))
        m_kernel->SuspendScreen();
}

// Only stores the values. Start hands them to the kernel, so a change during a recording takes
// effect with the next one.
void CRecorder::SetScreenFailureNotice(HWND window, UINT message)
{
    m_failureWindow = window;
    m_failureMessage = message;
}

// Does nothing outside a recording; otherwise the kernel decides whether there is a failure to
// throw.
void CRecorder::ThrowScreenFailure()
{
    if (m_recording && m_kernel)
        m_kernel->ThrowScreenFailure();
}

}  // namespace morvu

/*
 * Reads, sets and watches the recording level of one source line through the Windows mixer API.
 * Construction finds the mixer behind a wave-in device, opens it with a hidden window for
 * notifications, and looks up the chosen source's volume control. The getters and the setter then
 * work on the stored control id and channel count. Change messages reach the object through a
 * file-wide pointer and end in the registered callback, which needs the creating thread to run a
 * message loop. Listing the sources is separate and opens a mixer of its own.
 */
#include "recorder/volume/CInputVolume.h"

#include <vector>

namespace morvu {

namespace {

// The object MessageProc reports to. The latest one opened takes the place, so only that one gets
// change callbacks.
CInputVolume* g_openVolume = nullptr;

constexpr char kMessageClass[] = "Input Volume Msg Wnd Class";
constexpr char kMessageWindow[] = "Input Volume Msg Wnd";
// More channels than any sound card has; bounds what a driver can make us allocate.
constexpr DWORD kMaxChannels = 64;

UINT DeviceNumber(int waveInDevice)
{
    return waveInDevice < 0 ? WAVE_MAPPER : static_cast<UINT>(waveInDevice);
}

// The mixer behind a wave-in device, found by opening the device briefly.
bool MixerOfWaveIn(int waveInDevice, UINT& mixerId)
{
    // The derived fields must agree with the others: one channel of 16 bits makes 2 bytes per
    // block, and 22050 blocks a second make 44100 bytes.
    WAVEFORMATEX probe{};
    probe.wFormatTag = WAVE_FORMAT_PCM;
    probe.nChannels = 1;
    probe.nSamplesPerSec = 22050;
    probe.wBitsPerSample = 16;
    probe.nBlockAlign = 2;
    probe.nAvgBytesPerSec = 44100;
    HWAVEIN waveIn = nullptr;
    if (waveInOpen(&waveIn, DeviceNumber(waveInDevice), &probe, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return false;
    // The mixer is looked up through the open handle, so the device may be closed only after this
    // call.
    const MMRESULT result = mixerGetID(reinterpret_cast<HMIXEROBJ>(waveIn), &mixerId, MIXER_OBJECTF_HWAVEIN);
    waveInClose(waveIn);
    return result == MMSYSERR_NOERROR;
}

bool WaveInDestination(HMIXEROBJ mixer, MIXERLINEA& line)
{
    line = MIXERLINEA{};
    // The mixer functions use cbStruct to tell which structure they were given, so it is set again
    // after the zeroing.
    line.cbStruct = sizeof(line);
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    return mixerGetLineInfoA(mixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR;
}

bool SourceLine(HMIXEROBJ mixer, DWORD destination, DWORD source, MIXERLINEA& line)
{
    line = MIXERLINEA{};
    line.cbStruct = sizeof(line);
    line.dwDestination = destination;
    line.dwSource = source;
    return mixerGetLineInfoA(mixer, &line, MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR;
}

}  // namespace

CInputVolume::CInputVolume(int waveInDevice, int sourceIndex)
{
    if (!Open(waveInDevice))
        return;
    g_openVolume = this;
    // Without a valid source the mixer and window are released at once, so no half-open object
    // remains.
    if (!SelectSource(sourceIndex))
        Close();
}

CInputVolume::~CInputVolume()
{
    Close();
}

bool CInputVolume::Open(int waveInDevice)
{
    if (mixerGetNumDevs() == 0)
        return false;
    if (!MixerOfWaveIn(waveInDevice, m_mixerId))
        return false;
    const HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = MessageProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kMessageClass;
    RegisterClassA(&windowClass);  // fails harmlessly when already registered
    // The window has to exist before mixerOpen, which takes its handle as the target for change
    // messages.
    m_messageWindow = CreateWindowExA(0, kMessageClass, kMessageWindow, WS_POPUP | WS_DISABLED, 0, 0, 0, 0,
                                      nullptr, nullptr, module, nullptr);
    if (!m_messageWindow)
        return false;
    ShowWindow(m_messageWindow, SW_HIDE);
    if (mixerOpen(&m_mixer, m_mixerId, reinterpret_cast<DWORD_PTR>(m_messageWindow), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        // Close() frees the window only once m_mixerOpen is set, so a failure here has to destroy
        // it itself.
        DestroyWindow(m_messageWindow);
        m_messageWindow = nullptr;
        return false;
    }
    m_mixerOpen = true;
    return true;
}

// Returns true once the line is found, even if it has no usable volume control; the getters then
// give -1 and SetVolume does nothing.
bool CInputVolume::SelectSource(int sourceIndex)
{
    if (!m_mixerOpen || sourceIndex < 0)
        return false;
    const auto mixer = reinterpret_cast<HMIXEROBJ>(m_mixer);
    MIXERLINEA destination;
    if (!WaveInDestination(mixer, destination))
        return false;
    if (static_cast<DWORD>(sourceIndex) >= destination.cConnections)
        return false;
    MIXERLINEA source;
    if (!SourceLine(mixer, destination.dwDestination, static_cast<DWORD>(sourceIndex), source))
        return false;

    MIXERCONTROLA control{};
    control.cbStruct = sizeof(control);
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof(controls);
    controls.dwLineID = source.dwLineID;
    // Asks for a single control by its type, so the id needn't be known beforehand and one
    // structure is enough for the answer.
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof(control);
    controls.pamxctrl = &control;
    const bool found =
        mixerGetLineControlsA(mixer, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
    // At least one channel is required because GetVolume reads the first element of an array of
    // this size.
    m_volumeAvailable = found && (control.fdwControl & MIXERCONTROL_CONTROLF_DISABLED) == 0 &&
                        source.cChannels >= 1 && source.cChannels <= kMaxChannels;

    // Looks for the first microphone line among all sources, whichever one was selected; if there
    // is none, m_microphoneSource keeps its value.
    for (DWORD i = 0; i < destination.cConnections; ++i) {
        MIXERLINEA line;
        if (SourceLine(mixer, destination.dwDestination, i, line) &&
            line.dwComponentType == kMicrophoneComponent) {
            m_microphoneSource = static_cast<int>(i);
            break;
        }
    }
    m_selectedSource = sourceIndex;
    m_controlId = control.dwControlID;
    m_channels = source.cChannels;
    m_lineId = source.dwLineID;
    m_minimum = control.Bounds.dwMinimum;
    m_maximum = control.Bounds.dwMaximum;
    m_steps = control.Metrics.cSteps;
    m_lineSelected = true;
    return true;
}

// May be called repeatedly: the flag lets the handles be released only once. It belongs on the
// thread that created the object, since DestroyWindow works only there.
void CInputVolume::Close()
{
    if (m_mixerOpen) {
        // The mixer is closed first so that it no longer has a destroyed window as its message
        // target.
        mixerClose(m_mixer);
        DestroyWindow(m_messageWindow);
        m_mixer = nullptr;
        m_messageWindow = nullptr;
        m_mixerOpen = false;
        m_lineSelected = false;
        m_volumeAvailable = false;
    }
    // If another object was opened later, the pointer is already that one's and stays.
    if (g_openVolume == this)
        g_openVolume = nullptr;
}

// The 64-bit result keeps -1 apart from every 32-bit value the mixer can report.
std::int64_t CInputVolume::GetSteps() const
{
    return m_volumeAvailable ? static_cast<std::int64_t>(m_steps) : -1;
}

std::int64_t CInputVolume::GetMinimum() const
{
    return m_volumeAvailable ? static_cast<std::int64_t>(m_minimum) : -1;
}

std::int64_t CInputVolume::GetMaximum() const
{
    return m_volumeAvailable ? static_cast<std::int64_t>(m_maximum) : -1;
}

std::int64_t CInputVolume::GetVolume() const
{
    if (!m_volumeAvailable)
        return -1;
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(m_channels);
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof(details);
    details.dwControlID = m_controlId;
    details.cChannels = m_channels;
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
    details.paDetails = values.data();
    if (mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(m_mixer), &details,
                                MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return -1;
    // Only the first channel is reported, so a stereo line at 20000 and 40000 reads as 20000.
    return values[0].dwValue;
}

void CInputVolume::SetVolume(std::int64_t value)
{
    // Values outside the range are ignored, not clamped: with a range of 0 to 65535, both -1 and
    // 70000 leave the level as it is.
    if (!m_volumeAvailable || value < static_cast<std::int64_t>(m_minimum) ||
        value > static_cast<std::int64_t>(m_maximum))
        return;
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(m_channels);
    // Every channel gets the same value, which evens out any difference between left and right.
    for (MIXERCONTROLDETAILS_UNSIGNED& v : values)
        v.dwValue = static_cast<DWORD>(value);
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof(details);
    details.dwControlID = m_controlId;
    details.cChannels = m_channels;
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
    details.paDetails = values.data();
    mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(m_mixer), &details, MIXER_SETCONTROLDETAILSF_VALUE);
}

void CInputVolume::SetCallback(ChangeCallback callback, LONG_PTR user)
{
    // A null callback turns the reports off; the user value is handed back unchanged with each
    // call.
    m_callback = callback;
    m_callbackUser = user;
}

LRESULT CALLBACK CInputVolume::MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CInputVolume* volume = g_openVolume;
    // For this message lParam holds the id of the changed control; changes to the mixer's other
    // controls are passed over.
    if (message == MM_MIXM_CONTROL_CHANGE && volume && static_cast<DWORD>(lParam) == volume->m_controlId) {
        // The message names the control but not its new level, so the level is read again; -1
        // means it could not be read and is not reported.
        const std::int64_t level = volume->GetVolume();
        if (level != -1 && volume->m_callback)
            volume->m_callback(level, volume->m_callbackUser);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Lists the sources of the default wave-in device. A line that cannot be read gives false, even if
// the callback has already seen earlier ones.
bool EnumWaveInSources(WaveInSourceCallback callback, LONG_PTR user)
{
    if (!callback)
        return false;
    UINT mixerId = 0;
    if (!MixerOfWaveIn(-1, mixerId))
        return false;
    HMIXER mixer = nullptr;
    if (mixerOpen(&mixer, mixerId, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return false;
    const auto object = reinterpret_cast<HMIXEROBJ>(mixer);
    MIXERLINEA destination;
    if (!WaveInDestination(object, destination)) {
        mixerClose(mixer);
        return false;
    }
    for (DWORD i = 0; i < destination.cConnections; ++i) {
        MIXERLINEA line;
        if (!SourceLine(object, destination.dwDestination, i, line)) {
            mixerClose(mixer);
            return false;
        }
        // The callback ends the listing by returning false, which still counts as success. The
        // index it gets is the one the constructor takes as sourceIndex for the same device.
        if (!callback(i, line, user))
            break;
    }
    mixerClose(mixer);
    return true;
}

}  // namespace morvu

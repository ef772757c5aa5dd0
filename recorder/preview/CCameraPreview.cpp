/*
 * Checks the preview settings, turns the two device names into a source list and drives one
 * CEncPreview session from it. Start passes the list on, tests the camera, builds the graph and
 * runs it, in that order. The session then lives until the object is deleted or Start is called
 * again after a failure.
 */
#include "recorder/preview/CCameraPreview.h"

#include "board/stream/CApException.h"
#include "recorder/preview/CEncPreview.h"
#include "recorder/source/CEncSourceGroupList.h"

namespace morvu {

namespace {

constexpr int kInternalError = 26000;
constexpr int kNoAudioDevice = 26012;
constexpr int kNoVideoDevice = 26013;

CEncSource DeviceSource(const wchar_t* type, const std::wstring& device)
{
    CEncSource source;
    source.type = type;
    source.scheme = L"device";
    source.input_source = device;
    return source;
}

}  // namespace

CCameraPreview::CCameraPreview() = default;

CCameraPreview::~CCameraPreview()
{
    if (m_previewing && m_session) {
        try {
            m_session->Stop();
        } catch (...) {
            // Releasing the session below stops what is left.
        }
    }
}

void CCameraPreview::Start(const CameraPreviewSetup& setup)
{
    if (m_previewing)
        throw CApException(kInternalError, "It's previewing right now.");
    if (setup.audioDevice.empty())
        throw CApException(kNoAudioDevice, "");
    if (setup.videoDevice.empty())
        throw CApException(kNoVideoDevice, "");
    CEncSourceGroup group;
    group.name = L"source group";
    group.source.push_back(DeviceSource(L"audio", setup.audioDevice));
    group.source.push_back(DeviceSource(L"video", setup.videoDevice));
    CEncSourceGroupList sources;
    sources.source_group.push_back(group);

    // A Start that threw partway leaves its session here with m_previewing still false. The retry
    // destroys it first, so the old graph is released before a new one binds the camera.
    m_session.reset();
    m_session = std::make_unique<CEncPreview>();
    m_session->SetSourceGroupList(sources);
    m_session->CheckSource();
    m_session->BuildGraph(setup.videoWidth, setup.videoHeight);
    m_session->Run();
    // Set last: an exception above leaves the object open to another Start.
    m_previewing = true;
}

void CCameraPreview::GetVideoWindow(IVideoWindow** window)
{
    if (!window)
        return;
    *window = nullptr;
    if (m_session)
        m_session->GetVideoWindow(window);
}

}  // namespace morvu

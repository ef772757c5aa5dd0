/*
 * Runs a recording that joins sound, camera, screen and board events in one Windows Media file.
 * The setters store choices, PrepareEncode and BuildWriterAndGraph make the parts, StartPreview
 * runs the graph and connects the screen on a thread of its own, and Start and Stop bound what is
 * written. Screen updates go from the session through the sample writer and its sink to the
 * writer, and board events enter at the sample writer. Where locks nest, the kernel's lock comes
 * first, then sessionLock, then the sample writer's or connectionLock.
 */
#include "recorder/kernel/CEncKernel.h"

#include <algorithm>
#include <utility>

#include "platform/dshow/tee/InfTee.h"
#include "recorder/EncException.h"
#include "recorder/KernelLog.h"
#include "recorder/kernel/KernelData.h"
#include "recorder/preview/CGdiVideoRenderer.h"
#include "remote/display/IAvDisplay.h"
#include "remote/rfb/CAvException.h"
#include "remote/server/OwnScreenServer.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

namespace morvu {

namespace {

using Guard = std::lock_guard<std::mutex>;

// Keeps this thread's windows alive between the short waits of StartPreview.
void DispatchWaitingMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

// Users go before what they use: the connect thread uses the session and the sample writer, the
// timer and the session use the sample writer, and that writer holds a reference to the sink.
CEncKernel::InternalData::~InternalData()
{
    CancelConnecting();
    timer.Stop();
    if (session)
        session->Close();
    session.reset();
    sampleWriter.reset();
    screenSink.reset();
    DropConnection();
    ReleaseGraph();
}

// Returns a counted copy, so the connection stays alive for the caller even when another thread
// drops it meanwhile.
RefPtr<CRfbConnection> CEncKernel::InternalData::Connection() const
{
    std::lock_guard<std::mutex> guard(connectionLock);
    return connection;
}

void CEncKernel::InternalData::DropConnection()
{
    // Moved out under the lock but released after it, so a last reference does not destroy the
    // connection while connectionLock is held.
    RefPtr<CRfbConnection> dropped;
    {
        std::lock_guard<std::mutex> guard(connectionLock);
        dropped = std::move(connection);
    }
}

void CEncKernel::InternalData::OnScreenError()
{
    // On the update thread: recording goes on with board events and
    // keep-alives only.
    DropConnection();
}

bool CEncKernel::InternalData::IsConnecting() const
{
    std::lock_guard<std::mutex> guard(connectionLock);
    return static_cast<bool>(connecting);
}

// Needs an existing session. The new thread connects, publishes the connection and starts the
// session's reader; a failure is kept for ThrowScreenFailure and announced to the window.
void CEncKernel::InternalData::StartConnecting()
{
    // Joins the previous thread, as assigning to a std::thread that is still joinable would
    // terminate the process.
    CancelConnecting();
    RefPtr<CRfbConnection> created(new CRfbConnection);
    created->SetDataRedirect(sampleWriter.get());
    if (sampleWriter)
        sampleWriter->ResetCompressor();
    CRfbConnParams params;
    params.eightBitColour = colourMode != 0;
    // A reader that ended earlier (its connection failed) is joined here,
    // before the new one can start; it has ended or is ending.
    session->Stop();
    {
        std::lock_guard<std::mutex> guard(connectionLock);
        connecting = created;
        connectFailure = nullptr;
    }
    // Cleared before the thread starts, so that CancelConnecting cannot take the previous
    // attempt's end for this one's.
    connectEnded = false;
    // The thread gets copies of the address, password and window, so the setters may change them
    // while it runs; new values count from the next attempt.
    connectThread = std::thread([this, created, params, address = serverAddress, password = serverPassword,
                                 window = failureWindow, message = failureMessage] {
        try {
            if (address.empty())
                ConnectToOwnServer(*created, password, params);
            else
                created->Connect(address, password, params);
            // Held from the cancel test until the session has started: a cancel either is seen
            // here or comes after the start, never in between.
            std::lock_guard<std::recursive_mutex> sessionGuard(sessionLock);
            if (connectCancelled)
                throw FailedToConnectServerException("The screen connection was cancelled");
            {
                // Both fields change under one hold of the lock, so at no instant is the
                // connection in neither of them.
                std::lock_guard<std::mutex> guard(connectionLock);
                connection = created;
                connecting.Reset();
            }
            session->Start(created.Get(), params);
        } catch (...) {
            created->Close();
            bool cancelled = false;
            {
                std::lock_guard<std::recursive_mutex> sessionGuard(sessionLock);
                cancelled = connectCancelled;
            }
            {
                // Starting the session may have failed after the connection was published, so it
                // is withdrawn here, but only if the field still holds this one. A cancelled
                // attempt leaves no failure behind.
                std::lock_guard<std::mutex> guard(connectionLock);
                if (connection.Get() == created.Get())
                    connection.Reset();
                connecting.Reset();
                if (!cancelled)
                    connectFailure = std::current_exception();
            }
            // Only a window that is still there is told; the message
            // carries nothing: the failure is fetched from the kernel.
            if (!cancelled && window && IsWindow(window))
                PostMessageW(window, message, 0, 0);
        }
        // The thread's last step; CancelConnecting stops polling and joins once it sees this.
        connectEnded = true;
    });
}

// Returns with the connect thread joined, or at once when there is none. The caller must not hold
// sessionLock: the thread takes it before ending, so the wait here would not finish.
void CEncKernel::InternalData::CancelConnecting()
{
    if (!connectThread.joinable())
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(sessionLock);
        connectCancelled = true;
    }
    // Closing ends the connect's waits; it is asked again until the thread
    // has ended, as a connect that had not opened its socket yet opens it
    // afresh. Every wait of the connect is bounded.
    while (!connectEnded) {
        // The lock covers only the copy; Close runs outside it, so the thread can still take
        // connectionLock to finish.
        RefPtr<CRfbConnection> pending;
        {
            std::lock_guard<std::mutex> guard(connectionLock);
            pending = connecting;
        }
        if (pending)
            pending->Close();
        if (!connectEnded)
            Sleep(CEncKernel::kConnectCancelStepMs);
    }
    connectThread.join();
    // Cleared again after the join, or the next attempt would cancel itself.
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    connectCancelled = false;
}

// Turns three kinds of failure into error codes of their own; other exceptions pass unchanged.
// Either way they reach the connect thread's handler and, unless cancelled, ThrowScreenFailure.
void CEncKernel::InternalData::ConnectToOwnServer(CRfbConnection& created, const std::string& password,
                                                  const CRfbConnParams& params)
{
    // The session's own server never shows the user a hint about a password
    // setting: what went wrong with it is said as it is.
    try {
        ConnectToOwnScreenServer(created, password, params);
    } catch (const ServerUnprovenException& e) {
        throw CApException(kErrScreenServerImpostor, e.GetText());
    } catch (const FailedToConnectServerException& e) {
        throw CApException(kErrScreenServerUnreachable, e.GetText());
    } catch (const FailedToAuthException& e) {
        throw CApException(kErrScreenServerRefusedKey, e.GetText());
    }
}

// Restarts the compressor and asks for a full screen update, so that the screen can be decoded
// from here on. Does nothing while the sample writer is not idle or the screen is suspended.
void CEncKernel::InternalData::MakeKeyPoint()
{
    if (screenSuspended || !sampleWriter)
        return;
    // The session's lock before the writer's: the writer's full-update
    // requester takes them in that order.
    std::lock_guard<std::recursive_mutex> sessionGuard(sessionLock);
    // Locked across the idle test, the reset and the request, so they act as one step towards
    // other users of this lock. Unlocking is by hand, hence the handler that unlocks and rethrows.
    sampleWriter->Lock();
    try {
        if (sampleWriter->IsIdle()) {
            sampleWriter->ResetCompressor();
            if (session)
                session->RequestFullUpdate();
        }
    } catch (...) {
        sampleWriter->Unlock();
        throw;
    }
    sampleWriter->Unlock();
}

void CEncKernel::InternalData::DeleteScreenWriter()
{
    // The writer was built on a reference to the sink, so it goes first.
    sampleWriter.reset();
    screenSink.reset();
}

// Opens the finished file again to add the markers, so it runs only after the writer has ended and
// let go of the file. Failures are silent: the recording stays usable without its markers.
void CEncKernel::InternalData::WriteMarkers()
{
    if (outputFile.empty())
        return;
    ComPtr<IWMMetadataEditor> editor;
    if (FAILED(tamo::wmf::CreateMetadataEditor(editor.ReleaseAndGetAddressOf())) || !editor)
        return;
    if (FAILED(editor->Open(outputFile.c_str())))
        return;
    if (ComPtr<IWMHeaderInfo> header = editor.As<IWMHeaderInfo>()) {
        // Goes from the newest marker to the oldest and removes each one only after the header has
        // accepted it.
        while (!markers.empty()) {
            const Marker& newest = markers.back();
            if (FAILED(header->AddMarker(const_cast<LPWSTR>(newest.name.c_str()), newest.time100ns)))
                break;
            markers.pop_back();
        }
    }
    editor->Flush();
    editor->Close();
}

CEncKernel::CEncKernel() : m_data(std::make_shared<InternalData>())
{
    HRESULT created = S_OK;
    IBaseFilter* renderer = CGdiVideoRenderer::Create(nullptr, &created);
    if (!renderer)
        throw SystemException("Failed to create Preview video renderer");
    // Attach takes over the reference that Create returned, without adding another.
    m_data->previewRenderer.Attach(renderer);
}

CEncKernel::~CEncKernel() = default;

void CEncKernel::SetScreenSuspended(bool suspended)
{
    Guard guard(m_data->lock);
    m_data->screenSuspended = suspended;
}

void CEncKernel::SetSourceGroupList(const CEncSourceGroupList& sources)
{
    Guard guard(m_data->lock);
    m_data->sources = sources;
    // EnablePreview tests this flag, so the sources have to be set before the preview is enabled.
    m_data->hasVideo = sources.FindSource(L"video") != nullptr;
}

void CEncKernel::CheckSources()
{
    Guard guard(m_data->lock);
    m_data->CreateAudioCapture();
    m_data->CreateVideoCapture();
}

void CEncKernel::SetServer(const char* address, const char* password)
{
    Guard guard(m_data->lock);
    // Null becomes empty, and an empty address makes StartConnecting use the session's own server.
    m_data->serverAddress = address ? address : "";
    m_data->serverPassword = password ? password : "";
}

void CEncKernel::SetColorMode(std::int32_t mode)
{
    Guard guard(m_data->lock);
    m_data->colourMode = mode;
}

// Stored for the session that StartPreview will create and also passed to one that already exists.
void CEncKernel::SetUpdateInterval(std::uint32_t intervalMs)
{
    Guard guard(m_data->lock);
    m_data->updateIntervalMs = intervalMs;
    std::lock_guard<std::recursive_mutex> sessionGuard(m_data->sessionLock);
    if (m_data->session)
        m_data->session->SetRefreshInterval(intervalMs);
}

void CEncKernel::SetProfile(const CEncProfile& profile)
{
    Guard guard(m_data->lock);
    m_data->profile = profile;
}

// The earlier sink is let go first. After a failure there is no sink at all, and PrepareEncode
// refuses until a later call succeeds.
bool CEncKernel::SetOutputFile(const std::wstring& path)
{
    Guard guard(m_data->lock);
    m_data->fileSink.Reset();
    ComPtr<IWMWriterFileSink> sink;
    if (FAILED(tamo::wmf::CreateWriterFileSink(sink.ReleaseAndGetAddressOf())) || !sink ||
        FAILED(sink->Open(path.c_str())))
        return false;
    // The index lets players seek in the file; a sink without this interface is used as it is.
    if (ComPtr<IWMWriterFileSink3> indexed = sink.As<IWMWriterFileSink3>())
        indexed->SetAutoIndexing(TRUE);
    m_data->fileSink = sink;
    m_data->outputFile = path;
    return true;
}

void CEncKernel::SetDisplay(IAvDisplay* display)
{
    Guard guard(m_data->lock);
    m_data->display = display;
    std::lock_guard<std::recursive_mutex> sessionGuard(m_data->sessionLock);
    if (m_data->session)
        m_data->session->SetDisplay(m_data->SessionDisplay());
}

void CEncKernel::SetVideoSize(int width, int height)
{
    // One negative value rejects the pair, so width and height always change together; zero is
    // accepted.
    if (width >= 0 && height >= 0) {
        m_data->videoWidth = width;
        m_data->videoHeight = height;
    }
}

void CEncKernel::EnablePreview(bool enabled)
{
    Guard guard(m_data->lock);
    m_data->previewEnabled = enabled && m_data->hasVideo;
}

void CEncKernel::SetAudioSilent(bool silent)
{
    Guard guard(m_data->lock);
    m_data->audioSilent = silent;
}

// Needs a file sink and no existing graph. The tee, which splits the camera between recording and
// preview, is made only when there is a camera and its preview is enabled.
void CEncKernel::PrepareEncode()
{
    Guard guard(m_data->lock);
    InternalData& d = *m_data;
    if (d.graph || d.encoding)
        throw InvalidOperationException("Cannot prepare encode while previewing or encoding");
    if (!d.fileSink)
        throw InvalidOperationException("No Writer Sink was set.");
    if (d.hasVideo && d.previewEnabled && d.previewRenderer) {
        d.smartTee.Reset();
        // The system's tee where there is one, else ours (Wine has none).
        static const CLSID kSystemTee = {
            0xf8388a40, 0xd5bb, 0x11d0, {0xbe, 0x5a, 0x00, 0x80, 0xc7, 0x06, 0x56, 0x8e}};
        if (FAILED(d.smartTee.CoCreateInstance(kSystemTee, CLSCTX_INPROC_SERVER))) {
            HRESULT hr = S_OK;
            // A new CUnknown object starts with no references. The one taken here keeps it alive
            // during the query, and releasing it destroys the tee if the query gave out none.
            if (CUnknown* tee = CInfTee::CreateInstance(nullptr, &hr)) {
                tee->NonDelegatingAddRef();
                if (SUCCEEDED(hr))
                    tee->NonDelegatingQueryInterface(
                        IID_IBaseFilter, reinterpret_cast<void**>(d.smartTee.ReleaseAndGetAddressOf()));
                tee->NonDelegatingRelease();
            }
        }
        if (!d.smartTee)
            throw SystemException("Failed to create SmartTee Filter");
    }
}

void CEncKernel::BuildWriterAndGraph()
{
    Guard guard(m_data->lock);
    m_data->BuildWriterAndGraph();
}

// Comes after BuildWriterAndGraph, as it needs the graph and the writer. Sets up the screen path,
// starts connecting unless the screen is suspended, runs the graph and waits a bounded time for
// it.
void CEncKernel::StartPreview()
{
    std::unique_lock<std::mutex> guard(m_data->lock);
    InternalData& d = *m_data;
    if (d.encoding)
        throw InvalidOperationException("Cannot start encode while encoding");
    if (!d.graph)
        throw InvalidOperationException("Cannot start preview without preparing encoding");

    d.mediaControl = d.graph.As<IMediaControl>(IID_IMediaControl);
    d.mediaEvent = d.graph.As<IMediaEvent>(IID_IMediaEvent);
    d.mediaFilter = d.graph.As<IMediaFilter>(IID_IMediaFilter);

    // An old sample writer refers to the old sink, so it goes before the sink is replaced.
    d.sampleWriter.reset();
    d.screenSink = std::make_unique<WmScreenSampleSink>(d.writer.Get(), static_cast<DWORD>(d.screenStream));
    d.sampleWriter = std::make_unique<CVncSampleWriter>(*d.screenSink);
    d.sampleWriter->SetClock(&d.clock);
    // The profile's bit rate counts only above the minimum: a stream with a lower rate, or zero,
    // gets kMinScreenBitsPerSecond.
    d.screenBitsPerSecond = std::max(d.profile.GetStreamBitrate(static_cast<std::uint32_t>(d.screenStream)),
                                     kMinScreenBitsPerSecond);
    d.screenWindowMs = d.profile.GetStreamBufferWindow(static_cast<std::uint32_t>(d.screenStream));
    d.sampleWriter->SetRate(d.screenBitsPerSecond, d.screenWindowMs);

    d.session = std::make_unique<CRfbSession>();
    d.session->SetRefreshInterval(d.updateIntervalMs);
    d.session->SetDataRedirect(d.sampleWriter.get());
    d.session->SetDisplay(d.SessionDisplay());
    // A plain pointer, because the data owns the session: a shared one kept in the handler would
    // tie both into a cycle that is never freed.
    InternalData* data = m_data.get();
    d.session->SetErrorHandler([data](const CAvException&) { data->OnScreenError(); });
    // Asked by the screen writer when compressed bytes were lost; runs
    // without the writer's lock, so it only needs the session to exist,
    // which it does until Stop deletes the writer first.
    CRfbSession* session = d.session.get();
    d.sampleWriter->SetFullUpdateRequester([data, session] {
        std::lock_guard<std::recursive_mutex> sessionGuard(data->sessionLock);
        session->RequestFullUpdate();
    });

    // The recording goes on with board events while the screen connects.
    if (!d.screenSuspended)
        d.StartConnecting();

    if (!d.mediaControl)
        throw InvalidOperationException("Start encoding without previewing");
    d.mediaControl->Run();
    // Own reference, as a handler dispatched below may release the graph while this loop still
    // polls it.
    ComPtr<IMediaControl> control = d.mediaControl;
    guard.unlock();
    // Window messages are dispatched without the kernel's lock, so a
    // handler that calls back into the kernel cannot deadlock it.
    // A graph still changing state after that is refused by Start.
    OAFilterState state = State_Stopped;
    const ULONGLONG deadline = GetTickCount64() + kGraphStateWaitMs;
    // Polls in short steps so messages keep flowing. S_OK means the state was reached and E_FAIL
    // that it will not be; other results, such as a transition still under way, are asked again
    // until the deadline.
    for (;;) {
        const HRESULT hr = control->GetState(kGraphStateStepMs, &state);
        if (hr == S_OK || hr == E_FAIL || GetTickCount64() >= deadline)
            break;
        DispatchWaitingMessages();
    }
}

// Needs the graph running, which StartPreview brings about, and waits up to kGraphStateWaitMs for
// a pending state change before refusing.
void CEncKernel::Start()
{
    Guard guard(m_data->lock);
    InternalData& d = *m_data;
    if (d.encoding)
        throw InvalidOperationException("kernel is in encode state now");
    OAFilterState state = State_Stopped;
    if (d.mediaControl && d.mediaControl->GetState(kGraphStateWaitMs, &state) != S_OK)
        throw InvalidOperationException("Filter Graph in invalid state");
    if (!d.mediaControl || state != State_Running)
        throw InvalidOperationException("Start encoding without previewing");

    // Comes before MarkStart, since marked filters pass samples on at once and the writer must
    // already accept them.
    const HRESULT hr = d.writer->BeginWriting();
    if (FAILED(hr))
        throw DirectShowException(hr, "The recording file could not be started");
    // Reset next to the MarkStart calls, so that screen times and sound and camera times count
    // from nearly the same moment.
    d.clock.Reset();
    if (d.audioEncoderFilter)
        d.audioEncoderFilter->MarkStart();
    if (d.videoEncoderFilter)
        d.videoEncoderFilter->MarkStart();
    d.sampleWriter->BeginWriting();
    d.timer.Stop();
    // The timer keeps a plain pointer to the sample writer, so it has to be stopped before that
    // writer is deleted, as Stop and StopPreview do.
    CVncSampleWriter* screen = d.sampleWriter.get();
    d.timer.Start([screen] { screen->WriteKeepAlive(); }, kKeepAliveIntervalMs);
    d.MakeKeyPoint();
    d.encoding = true;
}

// The sample writer pauses while the clock still runs, then the clock, then the graph. The
// recording still counts as encoding, so both Resume and Stop work from here.
void CEncKernel::Pause()
{
    Guard guard(m_data->lock);
    InternalData& d = *m_data;
    if (!d.encoding)
        throw InvalidOperationException("already stopped");
    d.sampleWriter->Pause();
    d.clock.Pause();
    d.mediaControl->Pause();
}

// The clock runs again before the sample writer does, so its first new sample gets a moving time.
// The key point gives the screen a fresh start after the gap.
void CEncKernel::Resume()
{
    Guard guard(m_data->lock);
    InternalData& d = *m_data;
    if (!d.encoding)
        throw InvalidOperationException("already stopped");
    d.clock.Resume();
    d.mediaControl->Run();
    d.sampleWriter->Resume();
    d.MakeKeyPoint();
}

// Shuts down from the sources to the file: connect thread, timer, screen session, sample writer,
// graph, and last the writer. The graph stops before EndWriting so that no filter delivers into a
// file being finished.
void CEncKernel::Stop()
{
    Guard guard(m_data->lock);
    InternalData& d = *m_data;
    if (!d.encoding)
        throw InvalidOperationException("already stopped");
    // The recording ends now for sound and camera too: what they capture
    // while the screen session and the graph stop (long on a busy machine)
    // would make the file outlast the lesson.
    if (d.audioEncoderFilter)
        d.audioEncoderFilter->MarkEnd();
    if (d.videoEncoderFilter)
        d.videoEncoderFilter->MarkEnd();
    d.CancelConnecting();
    d.timer.Stop();
    if (d.session) {
        d.session->Stop();
        d.session->Close();
        d.session.reset();
    }
    d.DropConnection();
    d.DeleteScreenWriter();
    if (d.mediaControl) {
        d.mediaControl->Stop();
        LONG code = 0;
        if (d.mediaEvent)
            d.mediaEvent->WaitForCompletion(kGraphStopWaitMs, &code);
    }
    // The result is kept while everything is released, so that a failure is thrown only once the
    // kernel has left the encoding state.
    const HRESULT ended = d.writer ? d.writer->EndWriting() : E_UNEXPECTED;
    d.clock.Clear();
    // Takes the file sink out of the writer before WriteMarkers opens the same file for editing.
    if (ComPtr<IWMWriterAdvanced> advanced = d.writer.As<IWMWriterAdvanced>()) {
        if (d.fileSink)
            advanced->RemoveSink(d.fileSink.Get());
    }
    d.writer.Reset();
    d.ReleaseGraph();
    d.encoding = false;
    // An unfinished file gets no markers, as the throw comes before WriteMarkers.
    if (FAILED(ended))
        throw DirectShowException(ended, "The recording file could not be finished");
    d.WriteMarkers();
}

std::uint32_t CEncKernel::ElapsedMs() const
{
    return m_data->encoding ? m_data->clock.Now() : 0;
}

void CEncKernel::MakeKeyPoint()
{
    m_data->MakeKeyPoint();
}

void CEncKernel::FlushScreenStream()
{
    if (!m_data->screenSuspended && m_data->sampleWriter)
        m_data->sampleWriter->FlushAndReset();
}

// Does not look at screenSuspended, unlike FlushScreenStream, so board events are recorded while
// the screen is suspended. Without a sample writer, as before StartPreview or after Stop, the
// sample is dropped.
void CEncKernel::WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, DataSampleKey key)
{
    if (m_data->sampleWriter)
        m_data->sampleWriter->WriteDataSample(payload, sizeBytes, key);
}

// On success the caller owns a reference and must release it. The result is nulled first, so it
// holds null when the call throws.
void CEncKernel::GetVideoWindow(IVideoWindow** window)
{
    Guard guard(m_data->lock);
    if (!window)
        return;
    *window = nullptr;
    if (!m_data->previewRenderer)
        throw InvalidOperationException("preview video is not availble");
    m_data->previewRenderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(window));
}

void CEncKernel::SetScreenFailureNotice(HWND window, UINT message)
{
    Guard guard(m_data->lock);
    m_data->failureWindow = window;
    m_data->failureMessage = message;
}

// Hands out a failure once: the exchange empties the field, so a second call returns quietly. The
// rethrow happens after the lock is released.
void CEncKernel::ThrowScreenFailure()
{
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(m_data->connectionLock);
        failure = std::exchange(m_data->connectFailure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool CEncKernel::IsScreenConnecting() const
{
    return m_data->IsConnecting();
}

bool CEncKernel::IsScreenConnected() const
{
    const RefPtr<CRfbConnection> connection = m_data->Connection();
    return connection && connection->IsOpen();
}

// Without a session only the flag is cleared, and StartPreview then connects. An open or pending
// connection is left alone.
void CEncKernel::ResumeScreen()
{
    Guard guard(m_data->lock);
    m_data->screenSuspended = false;
    if (!m_data->Connection() && !m_data->IsConnecting() && m_data->session)
        m_data->StartConnecting();
}

// Ends the screen connection but keeps the session and the sample writer, so board events go on
// and ResumeScreen can connect again.
void CEncKernel::SuspendScreen()
{
    Guard guard(m_data->lock);
    InternalData& d = *m_data;
    d.screenSuspended = true;
    d.CancelConnecting();
    if (const RefPtr<CRfbConnection> connection = d.Connection()) {
        connection->Close();
        d.DropConnection();
        // The reader ends on the closed connection; join it now, so the
        // next connection's reader starts clean.
        if (d.session)
            d.session->Stop();
    }
}

// Takes down what StartPreview set up, in the same order as Stop, but without ending the writer,
// as no writing has begun. Refused while encoding.
void CEncKernel::StopPreview()
{
    Guard guard(m_data->lock);
    InternalData& d = *m_data;
    if (d.encoding)
        throw InvalidOperationException("Cannot start encode while encoding");
    d.CancelConnecting();
    d.timer.Stop();
    if (d.session) {
        d.session->Close();
        d.session.reset();
    }
    d.DropConnection();
    d.DeleteScreenWriter();
    if (d.mediaControl) {
        d.mediaControl->Stop();
        LONG code = 0;
        if (d.mediaEvent)
            d.mediaEvent->WaitForCompletion(kGraphStopWaitMs, &code);
    }
    d.ReleaseGraph();
}

void CEncKernel::AddMarker(const std::wstring& name)
{
    {
        Guard guard(m_data->lock);
        // Milliseconds become 100 ns units: 1500 gives 15000000. The value is widened first
        // because ten minutes already give 6000000000, more than 32 bits hold.
        m_data->markers.push_back({name, std::uint64_t{m_data->clock.Now()} * 10000});
    }
    // Asks for a full picture near the marker, so that playback from there soon has a complete
    // screen.
    m_data->MakeKeyPoint();
}

void CEncKernel::Close()
{
    // Stop takes the kernel's lock itself, and that mutex is not recursive, so it is called before
    // the lock is taken here.
    if (m_data->encoding)
        Stop();
    {
        Guard guard(m_data->lock);
        m_data->CancelConnecting();
    }
    if (const RefPtr<CRfbConnection> connection = m_data->Connection())
        connection->Close();
    m_data->DropConnection();
}

}  // namespace morvu

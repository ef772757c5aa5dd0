#include "filters/skylet/ScreenSampleDispatcher.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "log/LogStream.h"
#include "log/Logger.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/rfb/CAvException.h"
#include "remote/rfb/CRfbConnParams.h"

namespace morvu {
namespace {

using namespace screenstream;

const Logger s_log = Logger::GetLogger("Morvu.VncDisplay");

// How long a stop waits for the reader to leave its closed stream before the
// session's own stop takes over.
constexpr auto kReaderEndWait = std::chrono::seconds(3);
constexpr auto kReaderEndStep = std::chrono::milliseconds(1);

}  // namespace

ScreenSampleDispatcher::ScreenSampleDispatcher()
    : m_stream(new CAvSampleStream), m_session(std::make_unique<CRfbSession>())
{
    m_session->SetRefreshInterval(0);
    // A reader that ends on a failure must not leave the streaming thread
    // waiting for it to free a buffer. The stream outlives every reader.
    CAvSampleStream* stream = m_stream.Get();
    m_session->SetErrorHandler([stream](const CAvException&) { stream->MarkFailed(); });
}

ScreenSampleDispatcher::~ScreenSampleDispatcher()
{
    Stop();
    // The session holds its own reference while its reader may run.
    m_stream.Reset();
    m_session.reset();
}

void ScreenSampleDispatcher::SetDisplay(IAvDisplay* display)
{
    m_display = display;
    m_session->SetDisplay(display);
}

SampleRoute ScreenSampleDispatcher::Dispatch(const std::uint8_t* sample, std::size_t length, bool preroll)
{
    if (!sample || length < kHeaderWordBytes)
        return SampleRoute::Dropped;
    const std::uint16_t word = GetU16(sample);
    if (word >= kKeepAliveWord)
        return SampleRoute::KeepAlive;
    if (word >= kBoardEventKind)
        return SampleRoute::BoardEvents;
    // Kinds 0 and 1 are both screen chunks.
    return DispatchChunk(sample, length, preroll);
}

SampleRoute ScreenSampleDispatcher::DispatchChunk(const std::uint8_t* sample, std::size_t length,
                                                  bool preroll)
{
    const std::uint16_t sequence = GetU16(sample) & kSequenceMask;
    const bool restart = sequence == 0;
    if (restart && !IsUsableRestart(sample, length)) {
        if (!m_sequence.IsResyncing())
            s_log.Warning() << "Unusable restart chunk dropped";
        m_sequence.Resync();
        return SampleRoute::Dropped;
    }
    const ChunkVerdict verdict = m_sequence.Check(sequence);
    if (verdict == ChunkVerdict::Gap)
        s_log.Info() << "Dropped Sample";
    if (verdict != ChunkVerdict::Taken)
        return SampleRoute::Dropped;
    const std::uint8_t* payload = sample + kHeaderWordBytes;
    const std::size_t payloadBytes = length - kHeaderWordBytes;
    const std::uint8_t* restartHeader = payload;
    if (restart && NeedsNewReader(restartHeader)) {
        if (m_started)
            StopReader();
        // Without a display a new reader has nowhere to draw: wait for a
        // restart chunk that comes after one is set.
        if (!m_display) {
            m_sequence.Resync();
            return SampleRoute::Dropped;
        }
        m_stream->Reopen();
    }
    PushResult pushed = m_stream->PushChunk(payload, payloadBytes, restart, preroll);
    if (pushed == PushResult::Dropped && m_started && m_stream->HasFailed()) {
        // The reader met bad data in a chunk before a restart it had not read
        // yet: the next reader starts at that restart, not at a later one.
        if (restart) {
            // This restart waited for a buffer behind the bad chunk.
            StopReader();
            m_stream->Reopen();
            pushed = m_stream->PushChunk(payload, payloadBytes, restart, preroll);
        } else if (m_stream->HoldsRestart()) {
            // A restart queued behind the bad chunk has the running reader's
            // size and format, or it would have started a reader of its own.
            const auto session = m_readerSession;
            StopReader();
            m_stream->Recover();
            StartReader(session.data());
            if (m_started)
                pushed = m_stream->PushChunk(payload, payloadBytes, restart, preroll);
        }
    }
    if (pushed == PushResult::Rejected) {
        m_sequence.Resync();
        return SampleRoute::Dropped;
    }
    if (!m_started && pushed == PushResult::Queued)
        StartReader(restartHeader);
    return SampleRoute::Chunk;
}

bool ScreenSampleDispatcher::IsUsableRestart(const std::uint8_t* sample, std::size_t length) const
{
    const std::size_t body = length - kHeaderWordBytes;
    if (body < kRestartHeaderBytes || body > CAvSampleStream::kMaxChunkBytes)
        return false;
    return CAvSampleStream::IsAcceptableSession(DecodeRestartHeader(sample + kHeaderWordBytes));
}

bool ScreenSampleDispatcher::NeedsNewReader(const std::uint8_t* restartHeader) const
{
    // A reader that ended on bad data, or that draws at another size or in
    // another format, gives way to a new one.
    return !m_started || m_stream->HasFailed() || !m_session->GetRenderer() ||
           !m_session->GetRenderer()->IsRunning() || !ReaderFits(restartHeader);
}

bool ScreenSampleDispatcher::ReaderFits(const std::uint8_t* restartHeader) const
{
    return std::equal(m_readerSession.begin(), m_readerSession.end(), restartHeader);
}

void ScreenSampleDispatcher::StartReader(const std::uint8_t* restartHeader)
{
    try {
        m_session->Start(m_stream.Get(), CRfbConnParams());
        m_started = true;
        std::copy_n(restartHeader, kSessionBytes, m_readerSession.begin());
    } catch (const CAvException& e) {
        s_log.Warning() << "Screen reader not started: " << e.GetText().c_str();
        m_session->Stop();
        m_sequence.Resync();
    } catch (const std::exception& e) {
        s_log.Warning() << "Screen reader not started: " << e.what();
        m_session->Stop();
        m_sequence.Resync();
    }
}

void ScreenSampleDispatcher::StopReader()
{
    m_started = false;
    // The reader leaves a closed stream at once; waiting for that here spares
    // the session's stop its coarse polling.
    m_stream->Close();
    const auto until = std::chrono::steady_clock::now() + kReaderEndWait;
    while (m_session->GetRenderer() && m_session->GetRenderer()->IsRunning() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kReaderEndStep);
    m_session->Stop();
}

void ScreenSampleDispatcher::Stop()
{
    if (m_started)
        StopReader();
    m_sequence.Resync();
}

}  // namespace morvu

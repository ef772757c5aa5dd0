#include "filters/skylet/ScreenSampleDispatcher.h"

#include <exception>

#include "log/LogStream.h"
#include "log/Logger.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/rfb/CAvException.h"
#include "remote/rfb/CRfbConnParams.h"

namespace morvu {
namespace {

using namespace screenstream;

const Logger s_log = Logger::GetLogger("Morvu.VncDisplay");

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
    if (restart && m_started &&
        (m_stream->HasFailed() || !m_session->GetRenderer() || !m_session->GetRenderer()->IsRunning()))
        StopReader();  // the reader ended on bad data: a new one starts here
    if (restart && !m_started)
        m_stream->Reopen();
    const PushResult pushed =
        m_stream->PushChunk(sample + kHeaderWordBytes, length - kHeaderWordBytes, restart, preroll);
    if (pushed == PushResult::Rejected) {
        m_sequence.Resync();
        return SampleRoute::Dropped;
    }
    if (!m_started && pushed == PushResult::Queued)
        StartReader();
    return SampleRoute::Chunk;
}

bool ScreenSampleDispatcher::IsUsableRestart(const std::uint8_t* sample, std::size_t length) const
{
    const std::size_t body = length - kHeaderWordBytes;
    if (body < kRestartHeaderBytes || body > CAvSampleStream::kMaxChunkBytes)
        return false;
    if (!CAvSampleStream::IsAcceptableSession(DecodeRestartHeader(sample + kHeaderWordBytes)))
        return false;
    // Without a display a new reader has nowhere to draw.
    return m_started || m_display;
}

void ScreenSampleDispatcher::StartReader()
{
    try {
        m_session->Start(m_stream.Get(), CRfbConnParams());
        m_started = true;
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
    m_session->Stop();
}

void ScreenSampleDispatcher::Stop()
{
    if (m_started)
        StopReader();
    m_sequence.Resync();
}

}  // namespace morvu

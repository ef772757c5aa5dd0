/*
 * Passes the board's events to an encoder while a stream is attached and ignores them otherwise.
 * The writers fill the encoder's buffer; FlushEvents packs what it holds into one sample, which
 * travels through the forwarder to the attached stream. The writers test m_stream while the
 * samples follow the forwarder's copy of the same pointer, so AttachStream sets both together.
 */
#include "recorder/events/CBoardEventRecorder.h"

#include <chrono>
#include <thread>

#include "board/model/ElementCollection.h"
#include "recorder/KernelLog.h"

namespace morvu {

namespace {

void SleepFor(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

void CBoardEventRecorder::Forwarder::WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes,
                                                     DataSampleKey key)
{
    if (stream)
        stream->WriteDataSample(payload, sizeBytes, key);
}

// m_forwarder is declared ahead of m_events, so it exists when m_events is built on it and is
// destroyed after it.
CBoardEventRecorder::CBoardEventRecorder(WaitFunction wait)
    : m_wait(wait ? std::move(wait) : WaitFunction(SleepFor)), m_events(m_forwarder)
{}

void CBoardEventRecorder::AttachStream(IScreenStreamControl* stream)
{
    // Events buffered for the previous stream must not end up in the next one.
    m_events.Discard();
    m_stream = stream;
    m_forwarder.stream = stream;
}

void CBoardEventRecorder::WriteStrokeSegment(const HandwriteStroke& segment, RefPtr<IDrawPen> pen,
                                             const RECT* dirty)
{
    if (!m_stream)
        return;
    // Without a dirty rectangle the segment is recorded with an empty one.
    const RECT changed = dirty ? *dirty : RECT{0, 0, 0, 0};
    m_events.WriteStrokeSegment(segment, pen.Get(), changed);
}

void CBoardEventRecorder::WriteElementAdded(const RefPtr<IDrawElem>& element)
{
    if (m_stream && element)
        m_events.WriteElementAdded(*element);
}

void CBoardEventRecorder::WriteElementsRemoved(const std::vector<uint32_t>& ids)
{
    if (m_stream)
        m_events.WriteElementsRemoved(ids);
}

void CBoardEventRecorder::WriteViewChange(int32_t scrollX, int32_t scrollY, int32_t zoom)
{
    if (m_stream)
        m_events.WriteViewChange(scrollX, scrollY, zoom);
}

void CBoardEventRecorder::WritePointer(int32_t x, int32_t y, PointerVisibility visibility)
{
    if (m_stream)
        m_events.WritePointer(x, y, visibility);
}

void CBoardEventRecorder::WritePageReset(const ElementCollection* elements, ResetPageKind kind,
                                         int32_t scrollX, int32_t scrollY, int32_t zoom,
                                         const COLORREF* background, const BackgroundPicture* picture,
                                         ViewResend resend)
{
    if (!m_stream)
        return;
    try {
        if (resend == ViewResend::First) {
            m_events.WriteRememberedView();
            // The mark has to come before the flush, which consumes it. This class's FlushEvents
            // logs a failure instead of throwing, so losing the old view does not cost the new
            // page.
            m_events.MarkKeySample();
            FlushEvents();
            m_wait(kViewResendWaitMs);
            if (!m_stream)
                return;  // the recording ended while we waited
        }
        PageResetRecord page;
        page.kind = kind;
        page.scrollX = scrollX;
        page.scrollY = scrollY;
        page.zoom = zoom;
        page.colour = background ? *background : 0;
        page.picture = picture;
        static const CBoardEventStream::ElementList kNoElements;
        // This only buffers the reset; it leaves as a sample with the next FlushEvents.
        m_events.WritePageReset(page, elements ? elements->Elements() : kNoElements);
        if (kind == ResetPageKind::Window)
            m_stream->FlushScreenStream();
    } catch (const std::exception& e) {
        KernelLog().Warning().Printf("Page reset lost: %s", e.what());
    } catch (...) {
        KernelLog().Warning().Printf("Page reset lost");
    }
}

void CBoardEventRecorder::FlushEvents()
{
    if (!m_stream) {
        m_events.Discard();
        return;
    }
    try {
        m_events.FlushEvents();
    } catch (const std::exception& e) {
        // The encoder empties its buffer only after the target has taken the sample. Without this,
        // events from a failed flush would go out again with the next one. A pending key mark
        // survives and goes to the next sample.
        m_events.Discard();
        KernelLog().Warning().Printf("Board-event sample lost: %s", e.what());
    } catch (...) {
        m_events.Discard();
        KernelLog().Warning().Printf("Board-event sample lost");
    }
}

// Does not flush the buffered events itself; a caller that wants them sent first calls FlushEvents
// before this.
void CBoardEventRecorder::MakeKeyPoint()
{
    if (!m_stream)
        return;
    try {
        m_stream->MakeKeyPoint();
    } catch (...) {
        KernelLog().Warning().Printf("Key point failed");
    }
}

}  // namespace morvu

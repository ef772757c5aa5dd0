// The board-event writers the board calls: nothing outside a recording, the
// two samples of a page reset that resends the view, the Window-mode reset
// restarting the screen compressor.
#include <gtest/gtest.h>

#include <vector>

#include "board/elements/LineElem.h"
#include "board/model/ElementCollection.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/pens/HandwriteStroke.h"
#include "recorder/events/BoardEventPayload.h"
#include "recorder/events/CBoardEventRecorder.h"
#include "tests/recorder/EventBytes.h"

namespace morvu {
namespace {

using eventtest::Bytes;
using eventtest::Char;
using eventtest::Tag;
using eventtest::U32;

// One sample as the stream received it, with its payload already unpacked so that tests compare
// event bytes and not the packed form.
struct Sample {
    Bytes events;  // unpacked
    DataSampleKey key;
};

// Stands in for the screen stream. All three calls add a letter to one log, s for a sample, f for
// a flush and k for a key point, so a test can check their order across methods.
class FakeScreenStream final : public IScreenStreamControl {
public:
    void WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, DataSampleKey key) override
    {
        Sample sample{{}, key};
        UnpackBoardEventPayload(payload, sizeBytes, sample.events);
        samples.push_back(sample);
        log.push_back('s');
    }
    void FlushScreenStream() override { log.push_back('f'); }
    void MakeKeyPoint() override { log.push_back('k'); }

    std::vector<Sample> samples;
    std::string log;
};

// Builds the bytes expected for one view event. The casts keep the bit pattern of negative
// coordinates.
Bytes View(std::int32_t x, std::int32_t y, std::int32_t zoom)
{
    Bytes b;
    Char(b, 32);
    U32(b, 5, static_cast<std::uint32_t>(x));
    U32(b, 5, static_cast<std::uint32_t>(y));
    U32(b, 5, static_cast<std::uint32_t>(zoom));
    return b;
}

// The writer gets a wait function that only notes the milliseconds, so tests see how long it would
// have waited without waiting. No stream is attached at the start; each test does that itself.
class BoardEventRecorderTest : public ::testing::Test {
protected:
    // Calls each kind of event writer once. MakeKeyPoint comes last here but first in the stream's
    // log, because it goes straight through while the events stay buffered until FlushEvents.
    void WriteOneOfEach()
    {
        RefPtr<LineElem> line(new LineElem);
        line->SetPen(DrawPenRegistry::Instance().CreatePen("pencil").Get());
        line->Init({1, 2, 0}, {30, 40, 0});
        HandwriteStroke stroke(1, {1, 1, 0}, {5, 5, 0}, 0);
        writer.WriteStrokeSegment(stroke, DrawPenRegistry::Instance().CreatePen("pencil"), nullptr);
        writer.WriteElementAdded(line);
        writer.WriteElementsRemoved({7, 8});
        writer.WriteViewChange(10, 20, 2);
        writer.WritePointer(3, 4, PointerVisibility::Shown);
        writer.MakeKeyPoint();
    }

    std::vector<std::uint32_t> waits;
    CBoardEventRecorder writer{[this](std::uint32_t ms) { waits.push_back(ms); }};
    FakeScreenStream stream;
};

TEST_F(BoardEventRecorderTest, WritesOnlyWhileAStreamIsAttached)
{
    WriteOneOfEach();
    writer.FlushEvents();
    EXPECT_TRUE(stream.log.empty()) << "before any recording";

    writer.AttachStream(&stream);
    WriteOneOfEach();
    writer.FlushEvents();
    // All the buffered events leave together in one sample.
    ASSERT_EQ(stream.samples.size(), 1u);
    EXPECT_EQ(stream.log, "ks");
    const Bytes& events = stream.samples[0].events;
    EXPECT_EQ(events[2], 1) << "the stroke segment comes first";
    EXPECT_EQ(stream.samples[0].key, DataSampleKey::Ordinary);

    // Buffered events of an ended recording never reach the next one.
    writer.WritePointer(1, 1, PointerVisibility::Hidden);
    // Ends the recording with the pointer event still in the buffer; the flush after the next
    // attach must not bring it out.
    writer.AttachStream(nullptr);
    WriteOneOfEach();
    writer.FlushEvents();
    writer.AttachStream(&stream);
    writer.FlushEvents();
    EXPECT_EQ(stream.samples.size(), 1u);
}

TEST_F(BoardEventRecorderTest, BoardPageResetResendingTheViewSendsTwoKeySamplesApart)
{
    writer.AttachStream(&stream);
    // Gives the writer a current view, which the reset below has to send again. The log is not
    // cleared along with the samples, so it still covers this step too.
    writer.WriteViewChange(5, 6, 1);
    writer.FlushEvents();
    stream.samples.clear();

    ElementCollection elements;
    const COLORREF colour = 0x00112233;
    writer.WritePageReset(&elements, ResetPageKind::Board, 100, 200, 2, &colour, nullptr, ViewResend::First);
    writer.FlushEvents();

    ASSERT_EQ(stream.samples.size(), 2u);
    EXPECT_EQ(stream.samples[0].events, View(5, 6, 1)) << "the old view alone";
    EXPECT_EQ(stream.samples[0].key, DataSampleKey::Key);
    // Exactly one wait, for the time the writer's own constant gives.
    EXPECT_EQ(waits, std::vector<std::uint32_t>{CBoardEventRecorder::kViewResendWaitMs});
    Bytes page;
    Char(page, 64);
    Char(page, 1);
    U32(page, 6, colour);
    Char(page, 0);
    // The new view travels in the same sample, right behind the page.
    const Bytes view = View(100, 200, 2);
    page.insert(page.end(), view.begin(), view.end());
    EXPECT_EQ(stream.samples[1].events, page);
    EXPECT_EQ(stream.samples[1].key, DataSampleKey::Key);
    EXPECT_EQ(stream.log.find('f'), std::string::npos) << "Board mode leaves the screen compressor alone";
}

TEST_F(BoardEventRecorderTest, WindowPageResetRestartsTheScreenCompressorInsteadOfAView)
{
    writer.AttachStream(&stream);
    // A Window page is reset here without elements, colour or view resend, so no wait is due
    // either.
    writer.WritePageReset(nullptr, ResetPageKind::Window, 0, 0, 1, nullptr, nullptr, ViewResend::Skip);
    writer.FlushEvents();
    EXPECT_TRUE(waits.empty());
    // The flush must come before the page sample, not after it.
    EXPECT_EQ(stream.log, "fs");
    ASSERT_EQ(stream.samples.size(), 1u);
    Bytes page;
    Char(page, 64);
    Char(page, 0);
    Char(page, 0);
    EXPECT_EQ(stream.samples[0].events, page);
    EXPECT_EQ(stream.samples[0].key, DataSampleKey::Key);
}

TEST_F(BoardEventRecorderTest, RecordingThatEndsDuringTheWaitGetsNoPage)
{
    // The wait function ends the recording from inside the reset. It may refer to the object being
    // declared, because it only runs later, when the reset calls it.
    CBoardEventRecorder ending{[&](std::uint32_t) { ending.AttachStream(nullptr); }};
    ending.AttachStream(&stream);
    ending.WritePageReset(nullptr, ResetPageKind::Window, 0, 0, 1, nullptr, nullptr, ViewResend::First);
    ending.FlushEvents();
    // A Window reset would also log an f for the compressor; its absence shows that the stream was
    // left alone once it had been detached.
    EXPECT_EQ(stream.log, "s") << "only the view went out";
}

}  // namespace
}  // namespace morvu

// The recording controller under Wine with the test tone: what it refuses
// before creating anything, the microphone put back after a failed start,
// and a Board-mode recording with sound off whose board events we read back
// from the file.
#include <gtest/gtest.h>

#include <functional>

#include "FakeMixer.h"
#include "KernelTestSupport.h"
#include "board/model/ElementCollection.h"
#include "board/stream/CApException.h"
#include "recorder/EncException.h"
#include "recorder/controller/CRecorder.h"
#include "recorder/events/BoardEventPayload.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "tests/support/TestOutput.h"

namespace morvu {
namespace {

using namespace morvu::test;
using Bytes = std::vector<std::uint8_t>;

// A setup that is complete for Board mode; the refusal tests then spoil one field of it, so the
// resulting code can be put down to that field.
RecordingSetup ToneSetup(const wchar_t* fileName)
{
    RecordingSetup setup;
    setup.audioDevice = kToneDevice;
    setup.programFolder = ProfileFolder();
    setup.outputFile = tamo::test::OutputPath(fileName);
    setup.videoWidth = 320;
    setup.videoHeight = 240;
    // Board mode: the screen server is never reached.
    setup.serverPassword = "unused12";
    return setup;
}

// The code of the exception `call` throws, 0 when it throws none.
int CodeOf(const std::function<void()>& call)
{
    // Both exception types are caught because the controller's failures arrive as either. Anything
    // else passes through and fails the test.
    try {
        call();
    } catch (const CApException& e) {
        return e.code;
    } catch (const CEncException& e) {
        return e.code;
    }
    return 0;
}

TEST(Recorder, RefusesWithoutDeviceOrPasswordBeforeTouchingAnything)
{
    ComScope com;
    struct Case {
        const char* what;
        std::function<void(RecordingSetup&)> change;
        int code;
    };
    const Case cases[] = {
        {"no audio device", [](RecordingSetup& s) { s.audioDevice.clear(); }, 26012},
        {"no screen-server password", [](RecordingSetup& s) { s.serverPassword.clear(); }, 26000},
    };
    for (const Case& c : cases) {
        // Each case has its own mixer and controller, so neither an opened mixer line nor a
        // recording state carries over from the case before.
        FakeMixer mixer;
        CRecorder recorder(mixer);
        RecordingSetup setup = ToneSetup(L"refused.rvz");
        c.change(setup);
        EXPECT_EQ(CodeOf([&] {
                      recorder.Start(setup, SoundSwitch::Off, CameraUse::Off, ScreenCapture::Suspended);
                  }),
                  c.code)
            << c.what;
        EXPECT_FALSE(recorder.IsRecording()) << c.what;
        // An empty list shows that the refusal came before the mixer was opened at all, not that
        // the level was changed and restored.
        EXPECT_TRUE(mixer.opened.empty()) << c.what << ": the microphone stays as it was";
    }
}

// Here the setup passes the first checks and Start fails later, after the microphone has been
// lowered for SoundSwitch::Off. The level and the two openings together show that it was lowered
// and then restored; the level alone would also fit a start that never touched it.
TEST(Recorder, FailedStartPutsTheMicrophoneBack)
{
    ComScope com;
    struct Case {
        const char* what;
        std::function<void(RecordingSetup&)> change;
        CameraUse camera;
        int code;
    };
    const Case cases[] = {
        {"file cannot be written", [](RecordingSetup& s) { s.outputFile = L"Z:\\no\\such\\folder\\x.rvz"; },
         CameraUse::Off, 26000},
        {"camera missing", [](RecordingSetup& s) { s.videoDevice = L"No Such Camera"; }, CameraUse::On,
         11103},
    };
    for (const Case& c : cases) {
        FakeMixer mixer;
        CRecorder recorder(mixer);
        RecordingSetup setup = ToneSetup(L"failed-start.rvz");
        c.change(setup);
        EXPECT_EQ(
            CodeOf([&] { recorder.Start(setup, SoundSwitch::Off, c.camera, ScreenCapture::Suspended); }),
            c.code)
            << c.what;
        EXPECT_FALSE(recorder.IsRecording()) << c.what;
        EXPECT_EQ(mixer.microphone.level, 40000) << c.what;
        EXPECT_EQ(mixer.opened.size(), 2u) << c.what << ": lowered, then put back";
        // A failed start must leave the controller in a state where Stop is harmless.
        recorder.Stop();  // nothing to stop
    }
}

// Covers a recording that is started but never reaches BeginEncoding. Stop must still end it and
// restore the microphone, and the same controller must then carry a full recording to another
// file.
TEST(Recorder, StopBeforeWritingBeganEndsTheRecordingAndAllowsAnother)
{
    ComScope com;
    FakeMixer mixer;
    CRecorder recorder(mixer);
    const RecordingSetup setup = ToneSetup(L"prepared-only.rvz");
    recorder.Start(setup, SoundSwitch::Off, CameraUse::Off, ScreenCapture::Suspended);
    ASSERT_TRUE(recorder.IsRecording());
    recorder.Stop();
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(mixer.microphone.level, 40000);
    recorder.Stop();  // a second Stop does nothing

    recorder.Start(ToneSetup(L"after-prepared.rvz"), SoundSwitch::On, CameraUse::Off,
                   ScreenCapture::Suspended);
    EXPECT_TRUE(recorder.IsRecording());
    recorder.BeginEncoding();
    PumpFor(500);
    recorder.Stop();
    EXPECT_FALSE(recorder.IsRecording());
}

// Sends board events before, during and after a recording, then reads the file back and compares
// the stored bytes, flags, sequence numbers and times. Only what was written between BeginEncoding
// and Stop may turn up.
TEST(Recorder, RecordsBoardEventsWithSoundOffAndRestoresTheMicrophone)
{
    ComScope com;
    FakeMixer mixer;
    // A minimum other than 0 tells a level held at the line's own minimum from one simply set to
    // 0.
    mixer.microphone.minimum = 5;
    CRecorder recorder(mixer);
    ASSERT_TRUE(HasCurrentRecorder());
    // The events go in through this global access, as the recorder registers itself as the current
    // one when it is built.
    IBoardEventWriter& board = CurrentRecorder();
    board.WritePointer(1, 1, PointerVisibility::Shown);  // before any recording: dropped
    board.FlushEvents();

    const RecordingSetup setup = ToneSetup(L"recorder-board.rvz");
    recorder.Start(setup, SoundSwitch::Off, CameraUse::Off, ScreenCapture::Suspended);
    ASSERT_TRUE(recorder.IsRecording());
    EXPECT_EQ(mixer.microphone.level, 5) << "held at its minimum";
    // A second Start is refused with a code and must not disturb the recording that is already
    // running, which the next check confirms.
    EXPECT_EQ(
        CodeOf([&] { recorder.Start(setup, SoundSwitch::On, CameraUse::Off, ScreenCapture::Suspended); }),
        26000);
    EXPECT_TRUE(recorder.IsRecording());

    PumpFor(2000);
    recorder.BeginEncoding();
    ElementCollection page;
    const COLORREF white = 0x00FFFFFF;
    board.WriteViewChange(0, 40, 1);
    board.FlushEvents();
    board.WritePageReset(&page, ResetPageKind::Board, 0, 80, 2, &white, nullptr, ViewResend::First);
    board.FlushEvents();
    PumpFor(300);
    board.WritePointer(10, 20, PointerVisibility::Shown);
    board.FlushEvents();
    recorder.Pause();
    EXPECT_TRUE(recorder.IsPaused());
    PumpFor(300);
    recorder.Resume();
    PumpFor(1000);
    recorder.Stop();
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(mixer.microphone.level, 40000);
    board.WritePointer(1, 1, PointerVisibility::Shown);  // after Stop: dropped
    board.FlushEvents();

    struct Event {
        std::uint64_t timeMs;
        std::uint16_t sequence;
        bool cleanPoint;
        Bytes events;
    };
    std::vector<Event> seen;
    ForEachRecordedScreenSample(std::string(TAMO_TEST_OUTPUT) + "/recorder-board.rvz",
                                [&](const StoredScreenSample& s) {
                                    // A failed ASSERT leaves only this callback; the remaining
                                    // samples are still visited.
                                    ASSERT_GE(s.bytes.size(), 2u);
                                    // The first two bytes of a sample hold its kind and sequence
                                    // number and the payload follows them. Keep-alives and samples
                                    // of another kind are passed over.
                                    const std::uint16_t word = screenstream::GetU16(s.bytes.data());
                                    if (word == screenstream::kKeepAliveWord ||
                                        (word & screenstream::kKindMask) != screenstream::kBoardEventKind)
                                        return;
                                    Event e{s.time100ns / screenstream::k100nsPerMs,
                                            static_cast<std::uint16_t>(word & screenstream::kSequenceMask),
                                            (s.flags & kStoredCleanPoint) != 0,
                                            {}};
                                    UnpackBoardEventPayload(s.bytes.data() + 2, s.bytes.size() - 2, e.events);
                                    seen.push_back(e);
                                });
    // View, repeated view, page reset and pointer make four; the pointers written before Start and
    // after Stop would raise the count. The checks below index the list, so a wrong count ends the
    // test here.
    ASSERT_EQ(seen.size(), 4u);
    // The view, then the page reset: the remembered view again as a key
    // sample of its own, and the page half a second later.
    const Bytes view{1, 0, 32, 5, 0, 0, 0, 0, 0, 5, 0, 40, 0, 0, 0, 5, 0, 1, 0, 0, 0};
    // Each value is a two-byte tag, low byte first, followed by its data. 1, 0, 32 is the event
    // code and 5, 0, 40, 0, 0, 0 the integer 40, so the 21 bytes hold code 32 and the 0, 40 and 1
    // given to WriteViewChange.
    EXPECT_EQ(seen[0].events, view);
    // With the first view checked and removed, index 0 is the repeated view, 1 the page reset and
    // 2 the pointer.
    seen.erase(seen.begin());
    EXPECT_EQ(seen[0].events, view);
    const Bytes pageReset{1, 0, 64, 1, 0, 1, 6, 0, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 1, 0, 32,
                          5, 0, 0,  0, 0, 0, 5, 0, 80,   0,    0,    0, 5, 0, 2, 0, 0, 0};
    // Two events share this sample: the reset with code 64 and the colour FF FF FF 00, then a view
    // with code 32 and the reset's own 0, 80 and 2.
    EXPECT_EQ(seen[1].events, pageReset);
    // Code 33, the shown flag under tag 18, then 10 and 20 as integers.
    EXPECT_EQ(seen[2].events, (Bytes{1, 0, 33, 18, 0, 1, 5, 0, 10, 0, 0, 0, 5, 0, 20, 0, 0, 0}));
    // The repeated view and the page are both key samples and both carry sequence 0; the pointer
    // after them takes 1 and is no clean point.
    for (int i : {0, 1}) {
        EXPECT_TRUE(seen[i].cleanPoint) << i;
        EXPECT_EQ(seen[i].sequence, 0) << i;
    }
    EXPECT_FALSE(seen[2].cleanPoint);
    EXPECT_EQ(seen[2].sequence, 1);
    // The page is due half a second after the view, and the bounds leave room for timers. The
    // times are unsigned, so a page stamped before its view would wrap to a huge difference and
    // fail the upper bound.
    EXPECT_GE(seen[1].timeMs - seen[0].timeMs, 450u);
    EXPECT_LE(seen[1].timeMs - seen[0].timeMs, 800u);
}

}  // namespace
}  // namespace morvu

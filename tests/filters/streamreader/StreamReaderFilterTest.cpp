// The ASF reader filter on its own, over a scripted reader: creation, open
// and close with their failures and waits, the pins of a recording with
// their ids and media types, which pin seeks, and the status table.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "ScriptedReader.h"
#include "TestRecording.h"
#include "filters/streamreader/CAsfOutputPin.h"
#include "filters/streamreader/CAsfReaderFilter.h"
#include "filters/streamreader/StreamReaderIds.h"

namespace morvu {
namespace {

using testing::OpenScript;
using testing::ScriptedReader;
using testing::TestRecording;

// Plays the filter's owner and keeps the status codes in order of arrival; the result, type and
// value that come with them are dropped. The lock is there because the reader may report from a
// thread of its own while a test reads the list.
class StatusRecorder final : public tamo::wmf::ComObject<IWMStatusCallback> {
public:
    HRESULT STDMETHODCALLTYPE OnStatus(WMT_STATUS status, HRESULT, WMT_ATTR_DATATYPE, BYTE*, void*) override
    {
        std::lock_guard hold(m_lock);
        m_statuses.push_back(status);
        return S_OK;
    }
    std::vector<WMT_STATUS> Statuses()
    {
        std::lock_guard hold(m_lock);
        return m_statuses;
    }

private:
    std::mutex m_lock;
    std::vector<WMT_STATUS> m_statuses;
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Gives each test a new filter over a ScriptedReader, with a recorder as its owner. Most tests use
// the filter without a graph, calling Open, Pause and Stop directly, and fetch the reader's
// callback when they want to play a status themselves.
class StreamReaderFilter : public ::testing::Test {
protected:
    // The recording is written once and opened by the tests that need it.
    static void SetUpTestSuite() { s_recording = TestRecording::Write("streamreader-unit.asf"); }

    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // The switches outlive a test: the open-failure test, for one, ends with NoStatus set, and
        // the next test would then wait in vain for its file to open.
        ScriptedReader::s_script = OpenScript::Forward;
        ScriptedReader::s_failCreation = false;
        HRESULT hr = S_OK;
        filter = CAsfReaderFilter::CreateWithReader(nullptr, &hr, &ScriptedReader::Create);
        ASSERT_EQ(hr, S_OK);
        // The filter comes without a reference. This one is the fixture's and keeps the filter
        // alive until TearDown gives it back.
        filter->NonDelegatingAddRef();
        owner = new StatusRecorder();
        filter->SetStatusCallback(owner);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, so either pointer may still be
        // null. The filter is stopped and loses its callback before the recorder is released, so
        // no late status goes to an object that is gone.
        if (filter) {
            filter->Stop();
            filter->SetStatusCallback(nullptr);
            filter->NonDelegatingRelease();
        }
        if (owner)
            owner->Release();
        CoUninitialize();
    }
    HRESULT OpenRecording() { return filter->Open(s_recording.path.wstring().c_str()); }
    std::wstring PinName(int index)
    {
        PIN_INFO info{};
        filter->GetPin(index)->QueryPinInfo(&info);
        // QueryPinInfo adds a reference to the filter it names; if it were kept, the filter would
        // outlive the test.
        if (info.pFilter)
            info.pFilter->Release();
        return info.achName;
    }

    static inline TestRecording s_recording;
    CAsfReaderFilter* filter = nullptr;
    StatusRecorder* owner = nullptr;
};

TEST(StreamReaderFilterCreation, FailsWhenNoReaderCanBeMade)
{
    ScriptedReader::s_failCreation = true;
    HRESULT hr = S_OK;
    CAsfReaderFilter* filter = CAsfReaderFilter::CreateWithReader(nullptr, &hr, &ScriptedReader::Create);
    ScriptedReader::s_failCreation = false;
    EXPECT_EQ(hr, E_ACCESSDENIED);  // the class factory deletes such a filter and passes the failure on
    ASSERT_NE(filter, nullptr);
    // The filter object exists but has no reader behind it, so both calls must report that and not
    // touch one.
    EXPECT_EQ(filter->Open(L"any.asf"), E_UNEXPECTED);
    EXPECT_EQ(filter->Close(), E_UNEXPECTED);
    // The count starts at zero, so taking one reference and dropping it destroys the filter.
    filter->NonDelegatingAddRef();
    filter->NonDelegatingRelease();
}

// Runs the failures one after another on the same filter. Each must leave it idle and without
// pins, or the next case would start from a half-open file.
TEST_F(StreamReaderFilter, OpenFailuresComeBackFastAndLeaveNoFileOpen)
{
    struct Case {
        const char* name;
        OpenScript script;
        const wchar_t* path;  // null: the recording
        HRESULT expected;
        bool ownerSeesError;
    };
    const Case cases[] = {
        {"reader refuses", OpenScript::FailAtOnce, nullptr, ScriptedReader::kOpenFailure, false},
        {"missing file", OpenScript::Forward, L"Z:\\no\\such\\lesson.asf", ScriptedReader::kOpenFailure,
         false},
        {"failing status", OpenScript::FailingStatus, nullptr, ScriptedReader::kStatusFailure, true},
        // No status at all: the wait runs out, and that is an error.
        {"no status", OpenScript::NoStatus, nullptr, E_FAIL, false},
    };
    // Short enough for the case without a status to run out well inside the two-second limit
    // checked below.
    filter->SetStatusWaitMs(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReader::s_script = c.script;
        // The recorder keeps its list across cases, so the length before the call is the index of
        // the first status this case adds.
        const size_t seen = owner->Statuses().size();
        const auto start = std::chrono::steady_clock::now();
        const HRESULT hr = c.path ? filter->Open(c.path) : OpenRecording();
        EXPECT_EQ(hr, c.expected);
        EXPECT_LT(SecondsSince(start), 2.0);
        EXPECT_EQ(filter->ReaderStateNow(), ReaderState::Idle);
        EXPECT_EQ(filter->GetPinCount(), 0);
        const auto statuses = owner->Statuses();
        // The size is tested first, so the index is read only if something arrived. With two
        // statuses from earlier cases, statuses[2] is the one that must be the error. The cases
        // that expect false also pass when nothing arrives.
        EXPECT_EQ(statuses.size() > seen && statuses[seen] == WMT_ERROR, c.ownerSeesError);
    }
    EXPECT_EQ(filter->Open(nullptr), E_INVALIDARG);
}

// The wait is left at the filter's own length here, unlike in the test above, so a quick return
// has to come from an answer and not from a shortened limit.
TEST_F(StreamReaderFilter, CloseReturnsAtOnceWithTheFullWait)
{
    // Nothing open: the reader's refusal comes straight back.
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(FAILED(filter->Close()));
    EXPECT_LT(SecondsSince(start), 2.0);

    ASSERT_EQ(OpenRecording(), S_OK);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(filter->Close(), S_OK);  // the closing status ends the wait
    EXPECT_LT(SecondsSince(start), 2.0);
    // The owner must have been told by the time Close returns, as nothing here waits for it.
    EXPECT_EQ(owner->Statuses().back(), WMT_CLOSED);
}

TEST_F(StreamReaderFilter, PinsFollowTheOutputsWithIdsFromOne)
{
    ASSERT_EQ(OpenRecording(), S_OK);
    ASSERT_EQ(filter->GetPinCount(), 3);
    const wchar_t* names[] = {streamreader::kAudioPinName, streamreader::kVideoPinName,
                              streamreader::kScreenPinName};
    for (int i = 0; i < 3; ++i) {
        // Positions count from zero and ids from one: the pin at position 2 has the id "3".
        EXPECT_EQ(PinName(i), names[i]);
        LPWSTR id = nullptr;
        ASSERT_EQ(filter->GetPin(i)->QueryId(&id), S_OK);
        EXPECT_EQ(std::wstring(id), std::to_wstring(i + 1));
        // The pin allocates the id string and the caller has to free it.
        CoTaskMemFree(id);
    }
    IPin* found = nullptr;
    ASSERT_EQ(filter->FindPin(L"1", &found), S_OK);
    // Both sides are compared as IPin pointers, because a pin object may have several base classes
    // at different addresses.
    EXPECT_EQ(found, static_cast<IPin*>(filter->GetPin(0)));
    found->Release();
    // With three pins, 0 and 4 lie just outside the valid ids. "1x" catches a parser that stops at
    // the first character that is not a digit.
    for (const wchar_t* bad : {L"0", L"4", L"", L"x", L"1x", L"-1"})
        EXPECT_EQ(filter->FindPin(bad, &found), VFW_E_NOT_FOUND) << bad;
    EXPECT_EQ(filter->GetPin(3), nullptr);

    // Opening again closes the file and replaces the pins.
    ASSERT_EQ(OpenRecording(), S_OK);
    // Still three and not six: the pins of the first opening are gone.
    EXPECT_EQ(filter->GetPinCount(), 3);

    // The recording's header, through the control interface.
    WMT_ATTR_DATATYPE type{};
    DWORD version = 0;
    WORD length = sizeof version;
    // The length goes in as the size of the buffer, four bytes for a DWORD.
    ASSERT_EQ(filter->GetAttributeByName(0, streamreader::kVersionAttribute, &type,
                                         reinterpret_cast<BYTE*>(&version), &length),
              S_OK);
    EXPECT_EQ(version, TestRecording::kVersion);
}

TEST_F(StreamReaderFilter, OnlyTheScreenPinHandsOutTheFiltersSeeking)
{
    ASSERT_EQ(OpenRecording(), S_OK);
    IMediaSeeking* fromFilter = nullptr;
    ASSERT_EQ(filter->NonDelegatingQueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&fromFilter)),
              S_OK);
    for (int i = 0; i < 3; ++i) {
        IMediaSeeking* fromPin = nullptr;
        const HRESULT hr =
            filter->GetPin(i)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&fromPin));
        // Position 2 is the screen pin. It must return the very pointer the filter gives out, so
        // that seeking through the pin and through the filter act on the same object.
        if (i == 2) {
            ASSERT_EQ(hr, S_OK);
            EXPECT_EQ(fromPin, fromFilter);
            fromPin->Release();
        } else {
            EXPECT_EQ(hr, E_NOINTERFACE) << i;
        }
    }
    LONGLONG duration = 0;
    EXPECT_EQ(fromFilter->GetDuration(&duration), S_OK);
    EXPECT_GT(duration, 0);
    // A stop position alone is refused; a start while stopped waits for the next pause.
    LONGLONG stop = duration / 2;
    EXPECT_EQ(
        fromFilter->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning),
        E_NOTIMPL);
    LONGLONG start = duration / 2;
    EXPECT_EQ(
        fromFilter->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        S_OK);
    // The position is only remembered so far; the reader has not been asked to start. Pause then
    // starts it exactly once, and the filter reports the requested position as its offset.
    EXPECT_EQ(ScriptedReader::s_last.load()->Starts(), 0);
    EXPECT_EQ(filter->Pause(), S_OK);
    EXPECT_EQ(ScriptedReader::s_last.load()->Starts(), 1);
    EXPECT_EQ(filter->StartOffset(), start);
    fromFilter->Release();
}

TEST_F(StreamReaderFilter, MediaTypesMatchOnTheFormatBytesBothBlocksHold)
{
    ASSERT_EQ(OpenRecording(), S_OK);
    CBasePin* audio = filter->GetPin(0);
    CBasePin* video = filter->GetPin(1);
    CMediaType videoType;
    ASSERT_EQ(video->GetMediaType(0, &videoType), S_OK);
    ASSERT_EQ(*videoType.FormatType(), FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(videoType.Format());
    EXPECT_EQ(info->rcSource.right, 0);  // the renderer chooses the rectangles
    // The pin offers one type, so index 1 is already past the end.
    EXPECT_EQ(video->GetMediaType(1, &videoType), VFW_S_NO_MORE_ITEMS);
    // Fetched anew, since the call above was given the same object. The pointer into the format
    // block is taken again too, because filling the type may have replaced the block.
    ASSERT_EQ(video->GetMediaType(0, &videoType), S_OK);
    info = reinterpret_cast<VIDEOINFOHEADER*>(videoType.Format());
    info->rcSource = {0, 0, 8, 8};  // rectangles do not matter
    // The sign of the height says which way up the rows are stored, and that must not matter.
    info->bmiHeader.biHeight = -info->bmiHeader.biHeight;
    EXPECT_EQ(video->QueryAccept(&videoType), S_OK);
    // The changed rectangles and height stay in place and were accepted a moment ago, so the
    // refusal comes from the width.
    info->bmiHeader.biWidth += 2;
    EXPECT_NE(video->QueryAccept(&videoType), S_OK);

    CMediaType audioType;
    ASSERT_EQ(audio->GetMediaType(0, &audioType), S_OK);
    const ULONG length = audioType.cbFormat;
    struct Case {
        const char* name;
        ULONG lengthBytes;
        int changeAt;  // -1: none
        bool accepted;
    };
    // Lengths are given relative to the block the pin really offers, so the cases hold for
    // whatever wave format the recording has.
    const Case cases[] = {
        {"same", length, -1, true},
        {"longer block, extra bytes", length + 6, -1, true},
        {"shorter block", length - 2, -1, false},
        {"other rate", length, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaType offered;
        offered.Set(audioType);
        // The block is filled with a marker before the common part is copied over it. With a
        // length of 20, the longer case copies 20 bytes and leaves six of 0xAB at the end, which
        // must be ignored; the shorter case copies 18.
        std::vector<BYTE> block(c.lengthBytes, 0xAB);
        std::memcpy(block.data(), audioType.Format(), std::min(length, c.lengthBytes));
        // Offset 4 is the lowest byte of the sample rate, so flipping its last bit changes the
        // rate by one.
        if (c.changeAt >= 0)
            block[c.changeAt] ^= 0x01;
        offered.SetFormat(block.data(), c.lengthBytes);
        EXPECT_EQ(audio->QueryAccept(&offered) == S_OK, c.accepted);
    }
}

// Plays statuses straight into the filter's callback on this thread and looks at the result after
// each, without waiting for the reader.
TEST_F(StreamReaderFilter, StatusesChangeTheReaderStateAndReachTheOwner)
{
    ASSERT_EQ(OpenRecording(), S_OK);
    IWMReaderCallback* callback = ScriptedReader::s_last.load()->Callback();
    ASSERT_NE(callback, nullptr);
    struct Step {
        WMT_STATUS status;
        HRESULT hr;
        ReaderState after;
        WMT_STATUS ownerSees;
    };
    // The steps build on each other, so their order counts. WMT_STARTED does nothing in the second
    // row, where the state is Opened, but leads to Running two rows later, after buffering has
    // begun. What the owner sees differs from what was sent in one row alone, where the failing
    // result turns the status into WMT_ERROR.
    const Step steps[] = {
        {WMT_OPENED, S_OK, ReaderState::Opened, WMT_OPENED},
        {WMT_STARTED, S_OK, ReaderState::Opened, WMT_STARTED},  // only from opening, buffering or seeking
        {WMT_BUFFERING_START, S_OK, ReaderState::Buffering, WMT_BUFFERING_START},
        {WMT_STARTED, S_OK, ReaderState::Running, WMT_STARTED},
        {WMT_BUFFERING_START, S_OK, ReaderState::Buffering, WMT_BUFFERING_START},
        {WMT_BUFFERING_STOP, S_OK, ReaderState::Running, WMT_BUFFERING_STOP},
        {WMT_LOCATING, S_OK, ReaderState::Running, WMT_LOCATING},
        {WMT_STARTED, E_FAIL, ReaderState::Running, WMT_ERROR},  // a failing hr is an error
        {WMT_END_OF_FILE, S_OK, ReaderState::Running, WMT_END_OF_FILE},
        // A stop the filter did not ask for: one that ended an earlier run.
        {WMT_STOPPED, S_OK, ReaderState::Running, WMT_STOPPED},
        {WMT_CLOSED, S_OK, ReaderState::Running, WMT_CLOSED},
        {WMT_MISSING_CODEC, S_OK, ReaderState::Stopped, WMT_MISSING_CODEC},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.status));
        // The type passed along says DWORD, so the callback is given a real one to point at.
        DWORD value = 0;
        EXPECT_EQ(
            callback->OnStatus(s.status, s.hr, WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&value), nullptr),
            S_OK);
        EXPECT_EQ(filter->ReaderStateNow(), s.after);
        EXPECT_EQ(owner->Statuses().back(), s.ownerSees);
    }
    FILTER_STATE state = State_Running;
    // A timeout of zero asks for the state as it is now.
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);  // a missing codec stops the filter
}

// Covers the order Pause, Stop, Pause, where the report of the stop comes in during the second
// run. Taken at face value, it would mark a playing reader as stopped.
TEST_F(StreamReaderFilter, AStopStatusArrivingAfterTheNextStartLeavesTheReaderPlaying)
{
    ASSERT_EQ(OpenRecording(), S_OK);
    ASSERT_EQ(filter->Pause(), S_OK);
    ASSERT_EQ(filter->Stop(), S_OK);
    ASSERT_EQ(filter->Pause(), S_OK);  // played again before the reader reported the stop
    DWORD value = 0;
    // Sent by hand in addition to the reader's own, so that one stop status surely follows the
    // second Pause however quickly the reader reports.
    ScriptedReader::s_last.load()->Callback()->OnStatus(WMT_STOPPED, S_OK, WMT_TYPE_DWORD,
                                                        reinterpret_cast<BYTE*>(&value), nullptr);
    Sleep(200);  // the reader's own statuses, too
    EXPECT_EQ(filter->ReaderStateNow(), ReaderState::Running);
}

// Puts the filter in a real graph and plays the status that pulls the other way: the end of
// buffering while paused, and its start while running. The graph has to keep the state it was
// given.
TEST_F(StreamReaderFilter, BufferingStatusesLeaveTheGraphAlone)
{
    ASSERT_EQ(OpenRecording(), S_OK);
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    // The graph takes a reference of its own next to the fixture's, so the filter is still there
    // for TearDown after the graph has been released.
    ASSERT_EQ(graph->AddFilter(filter, L"ASF Reader"), S_OK);
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    IWMReaderCallback* callback = ScriptedReader::s_last.load()->Callback();
    struct Case {
        OAFilterState graphState;
        WMT_STATUS status;
    };
    // A reader thread never runs or pauses the graph, whatever the user chose.
    for (const Case& c : {Case{State_Paused, WMT_BUFFERING_STOP}, Case{State_Running, WMT_BUFFERING_START}}) {
        SCOPED_TRACE(static_cast<int>(c.status));
        ASSERT_TRUE(SUCCEEDED(c.graphState == State_Paused ? control->Pause() : control->Run()));
        DWORD value = 0;
        callback->OnStatus(c.status, S_OK, WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&value), nullptr);
        // Starts as a value that neither case expects, so a call that leaves it untouched cannot
        // pass the check.
        OAFilterState state = State_Stopped;
        // Pausing and running may finish later than the call that asks for them; this waits up to
        // a second for that.
        EXPECT_TRUE(SUCCEEDED(control->GetState(1000, &state)));
        EXPECT_EQ(state, c.graphState);
    }
    control->Stop();
    // The filter leaves the graph once it is stopped and before the graph is released, because the
    // fixture goes on using it.
    graph->RemoveFilter(filter);
    control->Release();
    graph->Release();
}

}  // namespace
}  // namespace morvu

/*
 * Feeds scripted server bytes to a CAvRenderer and checks what it does with them. Display calls,
 * update requests and flushes all go into the display's one log, so a test compares a single
 * ordered list instead of separate counts. RunReader wires script, source, redirect and display
 * together, waits for the reader to end by itself, and returns log, error codes and pixels once
 * the reader is destroyed. The last test drives a reader directly, because it sends input events
 * after Stop.
 */
#include "remote/rfb/CAvRenderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "RecordingDisplay.h"
#include "UpdateScript.h"
#include "remote/pixels/FramebufferLimits.h"
#include "remote/rfb/IAvDataRedirect.h"

namespace morvu::test {
namespace {

using Calls = std::vector<std::string>;

constexpr int kStallMs = 500;

// Logs the requests the reader sends into the display's call log, so that
// their order against display and redirect calls shows; can stall before
// chosen stream offsets to let time pass between messages.
class LoggingSource : public UpdateScriptSource {
public:
    LoggingSource(Calls* log, int width, int height, const Bytes& script)
        : UpdateScriptSource(width, height, PixelFormat::Rgb565(), script), m_log(log)
    {}
    std::size_t Write(const void* data, std::size_t n) override
    {
        // The request is logged only after the base class has returned from its write, so the
        // entry stands for a completed call.
        const std::size_t written = UpdateScriptSource::Write(data, n);
        const auto* b = static_cast<const std::uint8_t*>(data);
        // Message type 3 is the RFB update request: byte 1 is the incremental flag, bytes 6-7 the
        // width and 8-9 the height, high byte first. For example 0, 64, 0, 48 gives "64x48". Other
        // messages leave no entry.
        if (b[0] == 3)
            m_log->push_back(std::string(b[1] ? "Request incremental " : "Request full ") +
                             std::to_string(b[6] << 8 | b[7]) + "x" + std::to_string(b[8] << 8 | b[9]));
        return written;
    }
    void ReadExact(void* buffer, std::size_t n) override
    {
        // The stall happens only when a read starts exactly at a listed offset. An offset in the
        // middle of a field that is read in one piece has no effect.
        if (stallAt.count(Offset()))
            std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs));
        UpdateScriptSource::ReadExact(buffer, n);
    }
    // Fill this before the reader starts, since the reader's thread looks at it without a lock.
    std::set<std::size_t> stallAt;

private:
    Calls* m_log;
};

class LoggingRedirect : public IAvDataRedirect {
public:
    explicit LoggingRedirect(Calls* log) : m_log(log) {}
    void SetSessionInfo(const RfbSessionInfo*) override {}
    void ResetCompressor() override {}
    void Write(const unsigned char*, int) override {}
    // Only the two flush calls are logged. The other overrides do nothing, so the expected lists
    // need not mention them.
    void Flush() override { m_log->push_back("Flush"); }
    void FlushAndReset() override { m_log->push_back("FlushAndReset"); }
    void Lock() override {}
    void Unlock() override {}

private:
    Calls* m_log;
};

struct ReaderRun {
    Calls calls;
    std::vector<int> errorCodes;
    // Row by row from the top left; stays empty if the display never got a buffer.
    std::vector<std::uint32_t> pixels;
};

struct Options {
    int width = 64;
    int height = 48;
    std::uint32_t refreshIntervalMs = CAvRenderer::kDefaultRefreshIntervalMs;
    bool silent = false;
    std::set<std::size_t> stallAt;
};

// Runs a reader over the script until the source runs dry, which ends it as
// a closed source does.
ReaderRun RunReader(const Bytes& script, const Options& options = {})
{
    RecordingDisplay display(PixelFormat::Rgb565());
    ReaderRun run;
    {
        // Source and redirect are declared before the reader and so are destroyed after it, which
        // keeps them valid for whatever the reader does on its way out.
        RefPtr<LoggingSource> source(
            new LoggingSource(&display.calls, options.width, options.height, script));
        source->SetSilent(options.silent);
        source->stallAt = options.stallAt;
        LoggingRedirect redirect(&display.calls);
        CAvRenderer reader;
        reader.SetDisplay(&display);
        reader.SetDataRedirect(&redirect);
        reader.SetRefreshInterval(options.refreshIntervalMs);
        reader.SetErrorHandler([&run](const CAvException& e) { run.errorCodes.push_back(e.GetCode()); });
        reader.Start(CRfbConnParams{}, source.Get());
        // Waits at least 5 seconds (500 times 10 ms) before giving up, well above one 500 ms
        // stall. The check comes before Stop, so it shows that the reader ended without being told
        // to.
        for (int i = 0; i < 500 && reader.IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(reader.IsRunning());
        reader.Stop();
    }
    // Copied after the inner scope has closed, so that calls made while the reader is stopped and
    // destroyed are in the log too.
    run.calls = display.calls;
    if (display.buffer().data())
        for (int y = 0; y < display.buffer().height(); ++y)
            for (int x = 0; x < display.buffer().width(); ++x)
                run.pixels.push_back(display.PixelAt(x, y));
    return run;
}

// The tail of each complete run, after an error as well as after a plain end of the source. The
// first two entries are the detaching that a failed send also causes, as the last test shows.
const Calls kEnd = {"SetRenderer(null)", "Reset", "SetRenderer(null)"};

Calls Join(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const Calls& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(CAvRenderer, StartsWithAFullRequestAndAnswersEachUpdate)
{
    const ReaderRun run = RunReader(Bytes().update(0).update(0));
    // Two updates give three requests: the full one at the start and an incremental one after each
    // update. The first five entries are the start-up sequence, which other tests skip with
    // begin() + 5.
    EXPECT_EQ(run.calls, Join({{"SetRenderer", "Resize 64x48", "Request full 64x48", "FlushAndReset",
                                "OnReady", "BeginUpdate", "EndUpdate", "Flush", "Request incremental 64x48",
                                "BeginUpdate", "EndUpdate", "Flush", "Request incremental 64x48"},
                               kEnd}));
    EXPECT_TRUE(run.errorCodes.empty()) << "the end of the source is no error";
}

TEST(CAvRenderer, AsksForAFullUpdateOnceTheRefreshIntervalHasPassed)
{
    const Bytes script = Bytes().update(0).update(0);
    Options options;
    options.stallAt = {4};                     // between the two updates
    // With 250 ms against a 500 ms stall, the first update falls inside the interval and the
    // second outside it. The full request is then followed by FlushAndReset, whereas an
    // incremental one is preceded by Flush.
    options.refreshIntervalMs = kStallMs / 2;  // long enough that a loaded machine does not cross it early
    const Calls refreshed = RunReader(script, options).calls;
    EXPECT_EQ(Calls(refreshed.begin() + 5, refreshed.end()),
              Join({{"BeginUpdate", "EndUpdate", "Flush", "Request incremental 64x48", "BeginUpdate",
                     "EndUpdate", "Request full 64x48", "FlushAndReset"},
                    kEnd}));

    // Zero turns the timed refresh off: the same stall now leads to an incremental request.
    options.refreshIntervalMs = 0;
    const Calls never = RunReader(script, options).calls;
    EXPECT_EQ(Calls(never.begin() + 5, never.end()),
              Join({{"BeginUpdate", "EndUpdate", "Flush", "Request incremental 64x48", "BeginUpdate",
                     "EndUpdate", "Flush", "Request incremental 64x48"},
                    kEnd}));
}

TEST(CAvRenderer, ReadsEveryRectangleOfAnUpdateThatChangesTheSize)
{
    // The copy to 70,60 fits only the new 100x80 frame, so the size must take effect within the
    // update. The cursor carries 8 bytes of 16-bit pixels and 2 mask rows of 1 byte. It causes no
    // display call, but its 10 bytes must be consumed: left over, the zeros would parse as further
    // empty updates and show in the log.
    const Bytes script = Bytes()
                             .update(4)
                             .rect(0, 0, 0, 9, 16)  // empty: no data follows
                             .rect(0, 0, 100, 80, kRfbEncodingDesktopSize)
                             .rect(70, 60, 2, 2, 1)
                             .u16(0)
                             .u16(0)
                             .rect(0, 0, 2, 2, kRfbEncodingCursor)
                             .repeat(0, 2 * 2 * 2 + 2 * 1)
                             .update(0);
    const ReaderRun run = RunReader(script);
    EXPECT_EQ(run.calls, Join({{"SetRenderer", "Resize 64x48", "Request full 64x48", "FlushAndReset",
                                "OnReady", "BeginUpdate", "Resize 100x80", "OnReady",
                                "BeginRect 70,60,72,62 1", "CopyRect 70,60,72,62 from 0,0",
                                "EndRect 70,60,72,62", "EndUpdate", "Flush", "Request incremental 100x80",
                                "BeginUpdate", "EndUpdate", "Flush", "Request incremental 100x80"},
                               kEnd}));
    EXPECT_TRUE(run.errorCodes.empty());
}

TEST(CAvRenderer, OwnResizeMessageResizesAndAsksForTheWholeNewFrame)
{
    // Unlike a size change inside an update, this message is followed by a full request at the new
    // size before the incremental one.
    const ReaderRun run = RunReader(Bytes().u8(4).u8(0).u16(1024).u16(768));
    EXPECT_EQ(run.calls, Join({{"SetRenderer", "Resize 64x48", "Request full 64x48", "FlushAndReset",
                                "OnReady", "Resize 1024x768", "Request full 1024x768", "FlushAndReset",
                                "Flush", "Request incremental 1024x768", "OnReady"},
                               kEnd}));
}

TEST(CAvRenderer, PassesCutTextAndDropsOversizedTextInStep)
{
    // The body is really sent, one byte over the limit. The reader has to skip all of it, or the
    // next message type it reads would be an 'x'.
    const Bytes oversized =
        Bytes().u8(3).raw({0, 0, 0}).u32(kMaxCutTextBytes + 1).repeat('x', kMaxCutTextBytes + 1);
    const ReaderRun run = RunReader(Bytes()
                                        .u8(3)
                                        .raw({0, 0, 0})
                                        .u32(0)
                                        .append(oversized)
                                        .u8(2)  // bell
                                        .u8(3)
                                        .raw({0, 0, 0})
                                        .u32(2)
                                        .raw({'h', 'i'}));
    EXPECT_EQ(Calls(run.calls.begin() + 5, run.calls.end()),
              Join({{"ServerCutText 0 ", "ServerCutText 2 hi"}, kEnd}));
}

TEST(CAvRenderer, DecodesButStaysQuietForASilentSource)
{
    Options options;
    options.silent = true;
    options.width = 2;
    options.height = 1;
    const ReaderRun run =
        RunReader(Bytes().update(1).rect(0, 0, 2, 1, 16).u32(3).raw({1, 0x34, 0x12}), options);
    // The begin and end calls for update and rectangle are missing, while drawing, flushing and
    // the next request go on as usual.
    EXPECT_EQ(run.calls, Join({{"SetRenderer", "Resize 2x1", "Request full 2x1", "FlushAndReset", "OnReady",
                                "FillRect 0,0,2,1", "Flush", "Request incremental 2x1"},
                               kEnd}));
    // The tile data is 3 bytes long: type 1, one colour for the whole tile, then the pixel with
    // its low byte first, so 0x34, 0x12 becomes 0x1234 in both pixels.
    EXPECT_EQ(run.pixels, (std::vector<std::uint32_t>{0x1234, 0x1234}));
}

TEST(CAvRenderer, EndsTheSessionOnAProtocolErrorWithoutReadingFurther)
{
    // A valid message placed after each bad one; its text would reach the display if the reader
    // carried on.
    const Bytes cutText = Bytes().u8(3).raw({0, 0, 0}).u32(1).raw({'z'});
    // The rectangles just miss the 64x48 frame: 60 + 5 = 65 columns, 40 + 9 = 49 rows, and a copy
    // source reaching 60 + 8 = 68.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"unknown message type", Bytes().u8(9)},
        {"colour map entries", Bytes().u8(1).raw({0, 0, 0, 0, 0})},
        {"encoding without a decoder", Bytes().update(1).rect(0, 0, 1, 1, 5)},
        {"encoding above 255", Bytes().update(1).rect(0, 0, 1, 1, 300)},
        {"negative encoding", Bytes().update(1).rect(0, 0, 1, 1, -5)},
        {"rectangle past the right edge", Bytes().update(1).rect(60, 0, 5, 1, 16)},
        {"rectangle past the bottom edge", Bytes().update(1).rect(0, 40, 1, 9, 1).u32(0)},
        {"copy from outside the frame", Bytes().update(1).rect(0, 0, 8, 8, 1).u16(60).u16(0)},
        {"size beyond the limit",
         Bytes().update(1).rect(0, 0, kMaxFramebufferSide + 1, 8, kRfbEncodingDesktopSize)},
        {"own resize beyond the limit", Bytes().u8(4).u8(0).u16(20000).u16(10)},
        {"malformed tile", Bytes().update(1).rect(0, 0, 2, 2, 16).u32(3).raw({128, 1, 0, 9})},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        const ReaderRun run = RunReader(Bytes().append(message).append(cutText));
        EXPECT_EQ(run.errorCodes, std::vector<int>{kAvInvalidMessage});
        // Guards the end() - 3 below, which needs at least three entries.
        ASSERT_GE(run.calls.size(), 3u);
        EXPECT_EQ(Calls(run.calls.end() - 3, run.calls.end()), kEnd);
        for (const std::string& call : run.calls)
            EXPECT_NE(call, "ServerCutText 1 z") << "parsing went on after the error";
    }
}

TEST(CAvRenderer, SendsInputEventsAndDetachesWhenASendFails)
{
    RecordingDisplay display(PixelFormat::Rgb565());
    RefPtr<UpdateScriptSource> source(new UpdateScriptSource(8, 8, PixelFormat::Rgb565(), Bytes()));
    CAvRenderer reader;
    reader.SetDisplay(&display);
    reader.Start(CRfbConnParams{}, source.Get());
    reader.Stop();

    // A pointer left of the frame is clamped, so x = -5 goes out as 0. Each event is a single
    // write, which lets the test compare whole messages.
    reader.SendPointerEvent(-5, 10, 1);
    reader.SendKeyEvent(0xFF0D, true);
    const auto written = source->Written();
    ASSERT_EQ(written.size(), 3u);  // the first full request, then the events
    EXPECT_EQ(written[1], (std::vector<std::uint8_t>{5, 1, 0, 0, 0, 10}));
    EXPECT_EQ(written[2], (std::vector<std::uint8_t>{4, 1, 0, 0, 0, 0, 0xFF, 0x0D}));

    // Cleared so that only the detaching caused by the failed send is compared; the reader is not
    // yet destroyed here.
    display.calls.clear();
    source->SetWriteFails(true);
    reader.SendPointerEvent(1, 1, 0);
    EXPECT_EQ(display.calls, (Calls{"SetRenderer(null)", "Reset"}));
}

}  // namespace
}  // namespace morvu::test

/*
 * Turns command-line options into a plan and the plan into an ASF recording with sound, video,
 * screen updates and board events. WriteRecording checks the plan, lets each generator append its
 * samples to one vector in memory, sorts them by time and only then opens the file and writes
 * them. The screen stream is produced by the program's own sample writer and event recorder,
 * driven by a clock that the generator sets by hand. The summary gathers counts, checksums and the
 * final picture along the way, so a test can compare them with what a replay shows.
 */
#include "RecordingGenerator.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <stdexcept>

#include "RecordedScreen.h"
#include "board/elements/LineElem.h"
#include "board/pens/DrawPenRegistry.h"
#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfFileWriter.h"
#include "platform/wmf/asf/ByteWriter.h"
#include "platform/wmf/codec/MjpegEncoder.h"
#include "board/model/ElementCollection.h"
#include "recorder/events/CBoardEventRecorder.h"
#include "recorder/screen/CVncSampleWriter.h"
#include "recorder/screen/ScreenStreamFormat.h"

namespace recgen {

namespace asf = tamo::wmf::asf;

namespace {

constexpr std::uint16_t kAudioStream = 1;
constexpr std::uint16_t kVideoStream = 2;
constexpr std::uint32_t kSampleRate = 22050;
constexpr std::uint32_t kAudioChunkMs = 100;
// Well below the 16-bit limit of 32767, so the rounded sine values fit.
constexpr double kToneAmplitude = 8000;
constexpr std::uint64_t k100nsPerMs = 10000;
constexpr std::uint64_t k100nsPerSecond = 10000000;
constexpr std::uint32_t kKeepAliveCheckMs = 1000;
// So high that the writer's throttle never holds the timeline back.
constexpr std::uint32_t kScreenBitsPerSecond = 1u << 30;
constexpr std::uint32_t kScreenWindowMs = 4000;
constexpr std::uint32_t kRecordingVersion = 11;

const asf::Guid kScreenMajorType = *asf::Guid::Parse("{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}");
const asf::Guid kScreenSubtype = *asf::Guid::Parse("{260ACA2A-F780-4212-82B6-766263CE3BEF}");

// One piece of a stream, held in memory until all streams are merged. Times count from the start
// of the recording in units of 100 ns, so 1 ms is 10000.
struct Sample {
    std::uint16_t stream = 0;
    std::uint64_t time100ns = 0;
    std::uint64_t duration100ns = 0;
    // Marks a sample at which decoding can start without the ones before it.
    bool cleanPoint = false;
    std::vector<std::uint8_t> data;
};

void Require(bool condition, const char* what)
{
    if (!condition)
        throw std::invalid_argument(what);
}

// Runs before anything is generated or opened, so a rejected plan leaves an existing file
// untouched. The generators rely on these ranges and do not check them again.
void Validate(const RecordingPlan& plan)
{
    Require(plan.lengthMs >= 1 && plan.lengthMs <= kMaxLengthMs, "length must be 1 ms to 2 hours");
    // 11025 Hz is half the sample rate; a higher tone would fold back to a lower one.
    Require(plan.toneHz >= 20 && plan.toneHz <= kSampleRate / 2, "tone must be 20 Hz to 11025 Hz");
    // YUY2 stores pixels in pairs that share U and V, so BarsFrame needs an even width.
    Require(plan.videoWidth >= 2 && plan.videoWidth <= kMaxVideoSide && plan.videoWidth % 2 == 0,
            "video width must be even, 2 to 1920");
    Require(plan.videoHeight >= 1 && plan.videoHeight <= kMaxVideoSide, "video height must be 1 to 1920");
    // The lower bound also keeps the divisions by the frame rate in VideoInfo and AddVideo away
    // from zero.
    Require(plan.framesPerSecond >= 1 && plan.framesPerSecond <= kMaxFramesPerSecond,
            "frame rate must be 1 to 60");
    // AddScreenStream paints squares a quarter of the shorter side wide. With 16 as the minimum
    // they are at least 4 pixels wide, and the divisors that place them stay above zero.
    Require(plan.screenWidth >= 16 && plan.screenWidth <= kMaxScreenSide && plan.screenHeight >= 16 &&
                plan.screenHeight <= kMaxScreenSide,
            "screen sides must be 16 to 1024");
    // Zero would make the loop that collects update times endless and the remainder test in
    // AddScreenStream undefined.
    Require(plan.screenUpdateMs >= 10, "screen updates must be at least 10 ms apart");
    Require(plan.audio || plan.video || plan.screen || plan.boardEvents, "a recording needs a stream");
    // The end itself is outside: with a length of 1000 ms, 999 is accepted and 1000 is not.
    for (const std::uint32_t key : plan.keyPointsMs)
        Require(key < plan.lengthMs, "key points must lie inside the recording");
}

// Output to a plain file; every failure is an AsfError.
class FileOutput final : public asf::AsfOutput {
public:
    // Mode "w+b" empties an existing file. If opening fails the constructor throws, so the
    // destructor never sees a null file.
    explicit FileOutput(const std::string& path) : m_file(std::fopen(path.c_str(), "w+b"))
    {
        if (!m_file)
            throw asf::AsfError("cannot create " + path + ": " + std::strerror(errno));
    }
    ~FileOutput() override { std::fclose(m_file); }
    void Append(std::span<const std::uint8_t> bytes) override
    {
        // WriteAt may have left the position inside the file, so each append first seeks back to
        // the end.
        Check(std::fseek(m_file, 0, SEEK_END) == 0);
        Check(std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size());
    }
    // Overwrites bytes in place, for fields whose values are known only after later data is
    // written.
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override
    {
        Check(std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0);
        Check(std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size());
    }
    void Sync() override { Check(std::fflush(m_file) == 0); }

private:
    // Must directly follow the file call it tests, because the message is taken from errno.
    static void Check(bool ok)
    {
        if (!ok)
            throw asf::AsfError(std::string("cannot write the recording: ") + std::strerror(errno));
    }
    std::FILE* m_file;
};

// The screen stream's samples, kept for the merge with the other streams.
class SampleCollector final : public morvu::IScreenSampleSink {
public:
    // Holds only a reference, so the vector must outlive the collector. New samples land behind
    // the sound and video already there; WriteRecording sorts them later.
    explicit SampleCollector(std::vector<Sample>& samples) : m_samples(samples) {}
    morvu::SinkResult WriteStreamSample(const std::uint8_t* data, std::size_t sizeBytes,
                                        std::uint64_t time100ns, std::uint64_t duration100ns,
                                        morvu::SampleFlags flags) override
    {
        // The bytes are copied, so the caller may reuse its buffer after the call.
        m_samples.push_back({morvu::screenstream::kStreamNumber,
                             time100ns,
                             duration100ns,
                             flags == morvu::SampleFlags::CleanPoint,
                             {data, data + sizeBytes}});
        return {};
    }
    morvu::SinkResult WriteInputSample(const std::uint8_t* data, std::size_t sizeBytes,
                                       std::uint64_t time100ns) override
    {
        // Input samples get no duration and are never clean points.
        m_samples.push_back(
            {morvu::screenstream::kStreamNumber, time100ns, 0, false, {data, data + sizeBytes}});
        return {};
    }

private:
    std::vector<Sample>& m_samples;
};

// Recorded time is whatever the generator says it is.
class TimelineClock final : public morvu::IEncRefClock, public morvu::IWriterTiming {
public:
    // Leaves out the slept time that the two timers below include. After a 50 ms sleep at nowMs
    // 1000, Now still gives 1000 while TickCountMs gives 1050, so a wait in the writer passes
    // without moving the recorded timeline.
    std::uint32_t Now() const override { return nowMs; }
    std::uint32_t TickCountMs() override { return nowMs + m_slept; }
    std::uint32_t TimerMs() override { return nowMs + m_slept; }
    void SleepMs(std::uint32_t durationMs) override { m_slept += durationMs; }

    std::uint32_t nowMs = 0;

private:
    // Never reset, so the timers do not run backwards as nowMs grows.
    std::uint32_t m_slept = 0;
};

// Fills a WAVEFORMATEX field by field, so the order and widths of the writes are the format. It
// must agree with the mono 16-bit samples that AddTone makes.
std::vector<std::uint8_t> WaveFormat(std::uint32_t rate)
{
    std::vector<std::uint8_t> format;
    asf::ByteWriter wave(format);
    wave.U16(1);  // PCM
    wave.U16(1);
    wave.U32(rate);
    // Bytes per second: one channel of two bytes, so 22050 Hz gives 44100.
    wave.U32(rate * 2);
    wave.U16(2);
    wave.U16(16);
    // No extra format bytes follow.
    wave.U16(0);
    return format;
}

// Lays out a VIDEOINFOHEADER: two rectangles, bit rate, error rate and frame duration, then a
// BITMAPINFOHEADER. As in WaveFormat, the order of the writes is the format.
std::vector<std::uint8_t> VideoInfo(const RecordingPlan& plan)
{
    const int width = plan.videoWidth;
    const int height = plan.videoHeight;
    const int framesPerSecond = plan.framesPerSecond;
    const bool jpeg = plan.videoCoding == VideoCoding::Mjpeg;
    std::vector<std::uint8_t> format;
    asf::ByteWriter header(format);
    for (int i = 0; i < 8; ++i)
        header.U32(0);  // source and target rectangles
    // Size of one uncompressed frame, with 24 bits a pixel for JPEG and 16 for YUY2: 320x240 gives
    // 230400 or 153600 bytes.
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(width * height * (jpeg ? 3 : 2));
    header.U32(frameBytes * 8 * static_cast<std::uint32_t>(framesPerSecond));
    header.U32(0);
    // Rounded down, so 30 frames a second gives 333333. AddVideo does not add this value up but
    // computes each time from the frame number.
    header.U64(k100nsPerSecond / static_cast<std::uint64_t>(framesPerSecond));
    header.U32(asf::kBitmapInfoHeaderBytes);
    header.U32(static_cast<std::uint32_t>(width));
    header.U32(static_cast<std::uint32_t>(height));
    header.U16(1);
    header.U16(jpeg ? 24 : 16);
    header.U32(jpeg ? asf::ids::kSubtypeMjpg.data1 : asf::ids::kSubtypeYuy2.data1);  // the FOURCC
    header.U32(frameBytes);
    for (int i = 0; i < 4; ++i)
        header.U32(0);
    return format;
}

// Describes the streams under the same plan flags by which WriteRecording generates samples. The
// conditions and stream numbers must stay in step, or samples would refer to a stream that the
// header does not declare.
std::vector<asf::AsfStreamDescription> Streams(const RecordingPlan& plan)
{
    std::vector<asf::AsfStreamDescription> streams;
    if (plan.audio) {
        asf::AsfStreamDescription audio;
        audio.number = kAudioStream;
        audio.bitrate = kSampleRate * 16;
        audio.bufferWindowMs = 3000;
        audio.mediaType.majorType = asf::ids::kMediaTypeAudio;
        audio.mediaType.subType = asf::ids::kSubtypePcm;
        audio.mediaType.formatType = asf::ids::kFormatWaveFormatEx;
        audio.mediaType.fixedSizeSamples = true;
        audio.mediaType.sampleSizeBytes = 2;
        audio.mediaType.format = WaveFormat(kSampleRate);
        audio.name = u"Audio";
        streams.push_back(audio);
    }
    if (plan.video) {
        asf::AsfStreamDescription video;
        video.number = kVideoStream;
        video.bitrate =
            static_cast<std::uint32_t>(plan.videoWidth * plan.videoHeight * 16 * plan.framesPerSecond);
        video.bufferWindowMs = 3000;
        video.mediaType.majorType = asf::ids::kMediaTypeVideo;
        video.mediaType.formatType = asf::ids::kFormatVideoInfo;
        // JPEG frames differ in size, so only YUY2 declares a fixed sample size.
        if (plan.videoCoding == VideoCoding::Mjpeg) {
            video.mediaType.subType = asf::ids::kSubtypeMjpg;
        } else {
            video.mediaType.subType = asf::ids::kSubtypeYuy2;
            video.mediaType.fixedSizeSamples = true;
            video.mediaType.sampleSizeBytes =
                static_cast<std::uint32_t>(plan.videoWidth * plan.videoHeight * 2);
        }
        video.mediaType.format = VideoInfo(plan);
        video.name = u"Video";
        streams.push_back(video);
    }
    // Screen updates and board events share this stream, so it is needed as long as either is on.
    if (plan.screen || plan.boardEvents) {
        asf::AsfStreamDescription screen;
        screen.number = morvu::screenstream::kStreamNumber;
        // Only the rate declared in the header; the writer's throttle uses kScreenBitsPerSecond
        // instead.
        screen.bitrate = 256000;
        screen.bufferWindowMs = kScreenWindowMs;
        screen.mediaType.majorType = kScreenMajorType;
        screen.mediaType.subType = kScreenSubtype;
        // Updates build on earlier ones, so playback has to start from a clean point.
        screen.mediaType.temporalCompression = true;
        screen.name = u"Screen";
        streams.push_back(screen);
    }
    return streams;
}

void AddTone(const RecordingPlan& plan, std::vector<Sample>& samples, RecordingSummary& summary)
{
    // 22050 * 100 / 1000 gives exactly 2205 frames, or 4410 bytes, so chunks follow each other
    // without a rounding gap.
    const std::uint32_t framesPerChunk = kSampleRate * kAudioChunkMs / 1000;
    std::uint64_t frame = 0;
    // Only whole chunks are written: a length of 250 ms gives chunks at 0, 100 and 200 ms, the
    // last one reaching to 300.
    for (std::uint32_t ms = 0; ms < plan.lengthMs; ms += kAudioChunkMs) {
        Sample sample{kAudioStream, ms * k100nsPerMs, kAudioChunkMs * k100nsPerMs, true, {}};
        sample.data.reserve(framesPerChunk * 2);
        for (std::uint32_t i = 0; i < framesPerChunk; ++i, ++frame) {
            // The frame number runs on across chunks, so the wave has no jump where one chunk
            // meets the next.
            const double phase =
                2 * std::numbers::pi * plan.toneHz * static_cast<double>(frame) / kSampleRate;
            const auto value = static_cast<std::int16_t>(std::lround(kToneAmplitude * std::sin(phase)));
            // Low byte first, as PCM needs: -2 is 0xFFFE and is stored as FE FF.
            sample.data.push_back(static_cast<std::uint8_t>(value));
            sample.data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8));
        }
        samples.push_back(std::move(sample));
        ++summary.audioSamples;
    }
}

// Eight studio-range colour bars (Y, U, V) that move two pixels a frame.
std::vector<std::uint8_t> BarsFrame(int width, int height, int index)
{
    static constexpr std::uint8_t kBars[8][3] = {{235, 128, 128}, {210, 16, 146},  {170, 166, 16},
                                                 {145, 54, 34},   {106, 202, 222}, {81, 90, 240},
                                                 {41, 240, 110},  {16, 128, 128}};
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 2);
    // Widths under 8 would give a bar width of zero and a division by zero below; two pixels is
    // also the smallest unit with its own colour.
    const int barWidth = std::max(2, width / 8);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame.data() + static_cast<std::size_t>(y) * width * 2;
        for (int x = 0; x < width; x += 2) {
            // Adding to x moves the bars to the left. At width 320 a bar is 40 wide, so pixel 30
            // lies in bar 0 in frame 0 and in bar 1 in frame 5, where (30 + 10) / 40 is 1.
            const std::uint8_t* bar = kBars[((x + 2 * index) / barWidth) % 8];
            // Four bytes hold two pixels in the order Y, U, Y, V.
            row[2 * x] = bar[0];
            row[2 * x + 1] = bar[1];
            row[2 * x + 2] = bar[0];
            row[2 * x + 3] = bar[2];
        }
    }
    return frame;
}

std::vector<std::uint8_t> Jpeg(tamo::wmf::MjpegEncoder& encoder, const RecordingPlan& plan,
                               const std::vector<std::uint8_t>& yuy2)
{
    tamo::wmf::FrameFormat format;
    format.width = plan.videoWidth;
    format.height = plan.videoHeight;
    std::vector<std::uint8_t> jpeg;
    if (!encoder.Encode(format, yuy2, jpeg))
        throw std::runtime_error("the JPEG compressor failed");
    return jpeg;
}

void AddVideo(const RecordingPlan& plan, std::vector<Sample>& samples, RecordingSummary& summary)
{
    tamo::wmf::MjpegEncoder encoder;
    const auto fps = static_cast<std::uint64_t>(plan.framesPerSecond);
    // Each time is computed from zero, so rounding errors do not add up. At 30 frames a second the
    // first frames start at 0, 333333, 666666 and 1000000, and each duration is the gap to the
    // next start.
    const auto frameTime = [fps](std::uint64_t k) { return k * k100nsPerSecond / fps; };
    // A frame that would start exactly at the end is left out: 1000 ms at 30 frames a second gives
    // frames 0 to 29.
    for (int k = 0; frameTime(k) < plan.lengthMs * k100nsPerMs; ++k) {
        Sample sample{kVideoStream, frameTime(k), frameTime(k + 1) - frameTime(k), true,
                      BarsFrame(plan.videoWidth, plan.videoHeight, k)};
        if (plan.videoCoding == VideoCoding::Mjpeg)
            sample.data = Jpeg(encoder, plan, sample.data);
        // The checksum covers the bytes as stored, so it comes after the JPEG step. It must also
        // come before the move below, which empties the sample.
        summary.videoFrameCrcs.push_back(
            static_cast<std::uint32_t>(crc32(0, sample.data.data(), static_cast<uInt>(sample.data.size()))));
        samples.push_back(std::move(sample));
        ++summary.videoFrames;
    }
}

RefPtr<LineElem> Stroke(int index)
{
    RefPtr<LineElem> line(new LineElem);
    RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("pencil");
    line->SetPen(pen.Get());
    // Each stroke starts 10 units further right, so strokes can be told apart: number 3 runs from
    // (30, 20) to (130, 80).
    line->Init({10 * index, 20, 0}, {10 * index + 100, 80, 0});
    return line;
}

// The screen writer as the board-event writers see a running recording.
class WriterControl final : public morvu::IScreenStreamControl {
public:
    explicit WriterControl(morvu::CVncSampleWriter& writer) : m_writer(writer) {}
    void WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes,
                         morvu::DataSampleKey key) override
    {
        m_writer.WriteDataSample(payload, sizeBytes, key);
    }
    void FlushScreenStream() override { m_writer.FlushAndReset(); }
    // AddScreenStream makes the key points itself at the planned times, so a request from the
    // event recorder adds none.
    void MakeKeyPoint() override {}

private:
    morvu::CVncSampleWriter& m_writer;
};

// The screen stream: screen updates and board events on one timeline.
void AddScreenStream(const RecordingPlan& plan, std::vector<Sample>& samples, RecordingSummary& summary)
{
    // The objects below refer to ones declared before them: the writer to the sink and clock, the
    // control to the writer. Destruction runs in reverse, so keep this order.
    SampleCollector sink(samples);
    TimelineClock clock;
    morvu::CVncSampleWriter writer(sink, clock);
    writer.SetClock(&clock);
    writer.SetRate(kScreenBitsPerSecond, kScreenWindowMs);
    // The session info and the encoder's translator must use the same format, so both get it
    // through RecordedScreen.
    const morvu::PixelFormat format = morvu::PixelFormat::Rgb565();
    RecordedScreen screen(plan.screenWidth, plan.screenHeight, format);
    // Painting sends nothing by itself; this background reaches the stream when a key point sends
    // the whole screen.
    screen.Fill(screen.Frame().Bounds(), 0x204080);
    if (plan.screen)
        writer.SetSessionInfo(&screen.Session());
    // The board events go through the writers the board calls in the program.
    WriterControl control(writer);
    morvu::CBoardEventRecorder events;
    events.AttachStream(&control);
    ElementCollection page;
    ElementCollection::ElementList elements;

    // The set sorts the times and merges equal ones, so a key point, an update and a keep-alive at
    // the same millisecond are handled in one pass. With a length of 2000, updates every 500 and a
    // key at 1000, the passes are 500, 1000 and 1500. Time 0 is visited only if it is a key point.
    const std::set<std::uint32_t> keys(plan.keyPointsMs.begin(), plan.keyPointsMs.end());
    std::set<std::uint32_t> times(keys);
    for (std::uint32_t t = plan.screenUpdateMs; t < plan.lengthMs; t += plan.screenUpdateMs)
        times.insert(t);
    for (std::uint32_t t = kKeepAliveCheckMs; t < plan.lengthMs; t += kKeepAliveCheckMs)
        times.insert(t);

    // The clock is set before the writer starts, so that the writer begins at time 0.
    clock.nowMs = 0;
    writer.BeginWriting();
    int update = 0;
    const auto send = [&writer](const std::vector<std::uint8_t>& bytes) {
        writer.Write(bytes.data(), static_cast<int>(bytes.size()));
        writer.Flush();
    };
    for (const std::uint32_t t : times) {
        clock.nowMs = t;
        if (keys.count(t)) {
            // As the program's key point: the page reset goes out first, then
            // the kernel's key point gives a fresh compressor and the whole
            // screen, so the clean point comes before the screen's restart.
            if (plan.boardEvents) {
                const COLORREF white = 0xFFFFFF;
                // The page takes the strokes gathered so far. A stroke due at this same time is
                // added further down and follows the reset as an event of its own.
                page.ReplaceElements(elements);
                events.WritePageReset(&page, ResetPageKind::Board, 0, 0, 1, &white, nullptr,
                                      ViewResend::Skip);
                events.FlushEvents();
                ++summary.boardEventSamples;
            }
            if (plan.screen) {
                // This resets the sample writer's compressor. The ZRLE stream inside
                // RecordedScreen is a separate one and carries on unbroken.
                writer.Lock();
                writer.ResetCompressor();
                writer.Unlock();
                // This whole-screen update is not counted in screenUpdates, whereas the page reset
                // above does count as a board-event sample.
                send(screen.ZrleUpdate(screen.Frame().Bounds()));
            }
        }
        // Key points and keep-alive times off the update interval are skipped here. Zero is a
        // multiple of any interval, so a key point at 0 needs the second test.
        if (t % plan.screenUpdateMs == 0 && t > 0) {
            // Counted even with the screen off, so strokes and pointer positions are the same in
            // both cases.
            ++update;
            if (plan.screen) {
                const int side = std::min(plan.screenWidth, plan.screenHeight) / 4;
                // The remainder keeps the square inside the picture. On a 320x240 screen the side
                // is 60 and x stays below 260: update 40 gives 280 % 260, which is 20.
                const int x = (update * 7) % (plan.screenWidth - side);
                const int y = (update * 5) % (plan.screenHeight - side);
                // Every third update copies the square at (x, y) to the place mirrored through the
                // centre. On 320x240, update 3 copies from (21, 15) to (239, 165), which is also
                // inside the picture.
                if (update % 3 == 0) {
                    send(screen.CopyRectUpdate(morvu::Rect::FromSize(x, y, side, side),
                                               plan.screenWidth - side - x, plan.screenHeight - side - y));
                } else {
                    const auto colour = static_cast<std::uint32_t>(0x3A7F00 * update + 0x11) & 0xFFFFFF;
                    const morvu::Rect area = morvu::Rect::FromSize(x, y, side, side);
                    screen.Fill(area, colour);
                    send(screen.ZrleUpdate(area));
                }
                ++summary.screenUpdates;
            }
            if (plan.boardEvents) {
                elements.push_back(Stroke(update));
                // Both events go out with the one flush below and count as one sample.
                events.WriteElementAdded(elements.back());
                events.WritePointer(update * 3, update * 2, PointerVisibility::Shown);
                events.FlushEvents();
                ++summary.boardEventSamples;
            }
        }
        // Called on every pass, after any updates. The times added each second keep these calls
        // coming even when the update interval is long.
        writer.WriteKeepAlive();
    }
    summary.screenFormat = format;
    // This picture keeps full 24-bit colours while the stream carries them in screenFormat, so a
    // comparison has to convert first. With the screen off it is just the background.
    summary.finalScreen = screen.Frame();
}

}  // namespace

RecordingSummary WriteRecording(const RecordingPlan& plan, const std::string& path)
{
    Validate(plan);
    RecordingSummary summary;
    std::vector<Sample> samples;
    if (plan.audio)
        AddTone(plan, samples, summary);
    if (plan.video)
        AddVideo(plan, samples, summary);
    if (plan.screen || plan.boardEvents)
        AddScreenStream(plan, samples, summary);
    // In time order, as a live writer gets them; sound before camera before
    // screen at equal times.
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
        // The sort must be stable: samples of one stream with equal times keep the order they were
        // written in, which holds a key point's page reset ahead of its screen update.
        return a.time100ns != b.time100ns ? a.time100ns < b.time100ns : a.stream < b.stream;
    });

    // Opened only now, so a failure while generating samples does not empty an existing file.
    FileOutput output(path);
    // A DWORD stored low byte first. Only that byte carries the version, so this form holds values
    // up to 255.
    const std::vector<asf::AsfAttribute> attributes = {
        {u"Version", asf::AsfAttributeType::kDword, {kRecordingVersion, 0, 0, 0}}};
    asf::AsfFileWriter writer(output, Streams(plan), attributes, asf::AsfFileOptions{});
    writer.Begin();
    for (const Sample& sample : samples)
        writer.WriteSample(sample.stream, sample.time100ns, sample.duration100ns, sample.cleanPoint,
                           sample.data);
    writer.End();
    return summary;
}

namespace {

std::uint32_t Number(const std::string& text, const char* option)
{
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // Text after the digits is refused because not all of it was used: "12ms" uses 2 of 4
    // characters. stoul would accept a minus sign and wrap the value, hence the last test. Empty
    // text fails on the first test, before text[0] is read. The size test matters where unsigned
    // long has 64 bits.
    if (used == 0 || used != text.size() || value > 0xFFFFFFFFul || text[0] == '-')
        throw std::invalid_argument(std::string(option) + " wants a number, not \"" + text + "\"");
    return static_cast<std::uint32_t>(value);
}

void Size(const std::string& text, const char* option, int& width, int& height)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        throw std::invalid_argument(std::string(option) + " wants WIDTHxHEIGHT, not \"" + text + "\"");
    // Huge values could turn negative as an int. The cap keeps them positive yet far above the
    // limits, so Validate still refuses them. In "320x240x2" the second part is "240x2", which
    // Number rejects.
    width = static_cast<int>(std::min<std::uint32_t>(Number(text.substr(0, x), option), 1u << 20));
    height = static_cast<int>(std::min<std::uint32_t>(Number(text.substr(x + 1), option), 1u << 20));
}

}  // namespace

// Reads the options from left to right, so a repeated value replaces the earlier one, except for
// key points. Ranges are left to Validate.
RecordingPlan ParseRecordingArguments(const std::vector<std::string>& arguments)
{
    RecordingPlan plan;
    bool keysGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Moves i onto the value, so the loop goes on with the option after it. The next word is
        // taken whatever it looks like: "--fps --no-audio" fails in Number.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(option + " wants a value");
            return arguments[++i];
        };
        if (option == "--length-ms") {
            plan.lengthMs = Number(value(), "--length-ms");
        } else if (option == "--tone-hz") {
            plan.toneHz = Number(value(), "--tone-hz");
        } else if (option == "--no-audio") {
            plan.audio = false;
        } else if (option == "--yuy2") {
            plan.video = true;
            Size(value(), "--yuy2", plan.videoWidth, plan.videoHeight);
        } else if (option == "--mjpeg") {
            plan.video = true;
            plan.videoCoding = VideoCoding::Mjpeg;
            Size(value(), "--mjpeg", plan.videoWidth, plan.videoHeight);
        } else if (option == "--fps") {
            // As in Size, the cap keeps the int positive, and 1000 is still above the limit that
            // Validate sets.
            plan.framesPerSecond = static_cast<int>(std::min<std::uint32_t>(Number(value(), "--fps"), 1000));
        } else if (option == "--screen") {
            Size(value(), "--screen", plan.screenWidth, plan.screenHeight);
        } else if (option == "--no-screen") {
            plan.screen = false;
        } else if (option == "--update-ms") {
            plan.screenUpdateMs = Number(value(), "--update-ms");
        } else if (option == "--no-events") {
            plan.boardEvents = false;
        } else if (option == "--key-ms") {
            // The first --key-ms drops the plan's default key points and later ones add to the
            // list, so "--key-ms 0 --key-ms 5000" leaves exactly 0 and 5000.
            if (!keysGiven)
                plan.keyPointsMs.clear();
            keysGiven = true;
            plan.keyPointsMs.push_back(Number(value(), "--key-ms"));
        } else {
            throw std::invalid_argument("unknown option " + option);
        }
    }
    return plan;
}

}  // namespace recgen

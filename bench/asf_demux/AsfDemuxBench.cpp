// Writes a one-hour recording shaped like the program's (PCM sound every
// 100 ms, MJPEG-sized camera frames at 10 per second, screen-stream chunks
// of varied sizes with a key point every 10 s), then times our demuxer
// reading every sample of it against ffmpeg copying all three streams to
// nowhere (`-map 0 -copy_unknown`: left to itself it drops the screen stream,
// whose type it does not know). ffmpeg runs as a process of its own: its
// fixed start-up (library loading, probing) is measured on a one-second
// recording of the same shape and taken off. The three alternate round by
// round; the headline is the median of the rounds' CPU ratios.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "platform/wmf/asf/AsfDemuxer.h"
#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfFileWriter.h"
#include "platform/wmf/asf/ByteWriter.h"
#include "tests/platform/wmf/AsfFileOutput.h"

namespace {

using namespace tamo::wmf::asf;

constexpr int kRounds = 5;
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested because a preprocessor without __has_feature could not parse the call if it
// stood in the same #if as the defined() check.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
constexpr int64_t kDurationMs = 60 * 60 * 1000;
constexpr int64_t kStartUpDurationMs = 1000;

// The stream numbers 1, 2 and 3 set here are the ones WriteRecording passes to WriteSample; change
// them together.
std::vector<AsfStreamDescription> Streams()
{
    AsfStreamDescription audio;
    audio.number = 1;
    audio.bitrate = 128000;
    audio.mediaType.majorType = ids::kMediaTypeAudio;
    audio.mediaType.subType = ids::kSubtypePcm;
    audio.mediaType.formatType = ids::kFormatWaveFormatEx;
    // Fills a WAVEFORMATEX in field order: PCM tag and one channel, then 8000 samples a second at
    // 2 bytes each, so 16000 bytes a second. That is the 128000 bits declared above and the 1600
    // bytes written per 100 ms below.
    ByteWriter wave(audio.mediaType.format);
    for (uint32_t v : {1u, 1u})
        wave.U16(static_cast<uint16_t>(v));
    wave.U32(8000);
    wave.U32(16000);
    wave.U16(2);
    wave.U16(16);
    wave.U16(0);

    AsfStreamDescription video;
    video.number = 2;
    video.bitrate = 640000;
    video.mediaType.majorType = ids::kMediaTypeVideo;
    video.mediaType.subType = ids::kSubtypeMjpg;
    video.mediaType.formatType = ids::kFormatVideoInfo;
    // resize zero-fills the header, so the fields not patched below stay 0. The patches write in
    // place and need the full size first.
    video.mediaType.format.resize(kVideoInfoHeaderBytes + kBitmapInfoHeaderBytes);
    ByteWriter bitmap(video.mediaType.format);
    bitmap.PatchU32(kVideoInfoBitmapOffset, kBitmapInfoHeaderBytes);
    bitmap.PatchU32(kVideoInfoBitmapOffset + 4, 320);
    bitmap.PatchU32(kVideoInfoBitmapOffset + 8, 240);
    // Planes and bit count are 16-bit little-endian fields; setting the low byte is enough because
    // the high byte is already 0.
    video.mediaType.format[kVideoInfoBitmapOffset + 12] = 1;   // planes
    video.mediaType.format[kVideoInfoBitmapOffset + 14] = 24;  // bits
    // The first field of a FOURCC-based subtype GUID is the FOURCC itself, which is what the
    // bitmap header's compression field holds.
    bitmap.PatchU32(kVideoInfoBitmapOffset + 16, ids::kSubtypeMjpg.data1);

    AsfStreamDescription screen;
    screen.number = 3;
    screen.bitrate = 256000;
    screen.mediaType.majorType = *Guid::Parse("{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}");
    screen.mediaType.subType = *Guid::Parse("{260ACA2A-F780-4212-82B6-766263CE3BEF}");
    return {audio, video, screen};
}

// Each 100 ms step writes one sample per stream: 36,000 steps and 108,000 samples for the hour, 10
// steps and 30 samples for the start-up file.
void WriteRecording(const std::string& path, int64_t durationMs)
{
    AsfFileOutput output(path);
    AsfFileWriter writer(output, Streams(), {}, AsfFileOptions{});
    writer.Begin();
    // A fixed seed gives the same bytes and sizes on each run, so results from different runs
    // describe the same recording.
    std::mt19937 random(3);
    std::vector<uint8_t> bytes(64 * 1024);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    // Every sample is a prefix of the one random buffer, so no size may exceed its 64 KiB; the
    // largest asked for is 40000.
    const auto some = [&](size_t size) { return std::span<const uint8_t>(bytes.data(), size); };
    for (int64_t ms = 0; ms < durationMs; ms += 100) {
        // Milliseconds to 100 ns units: a 100 ms step is 1,000,000, the duration given for sound
        // and camera samples.
        const uint64_t time = uint64_t(ms) * 10000;
        writer.WriteSample(1, time, 1000000, true, some(1600));
        // The camera sample is stamped 1 ms after the sound and the screen sample 2 ms after, so
        // times rise strictly across the streams in writing order.
        writer.WriteSample(2, time + 10000, 1000000, true, some(6000 + random() % 4000));
        // Key points fall on multiples of 10 s, starting at 0, with 40000 bytes; the chunks
        // between them have 0 to 1999.
        writer.WriteSample(3, time + 20000, 0, ms % 10000 == 0,
                           some(ms % 10000 == 0 ? 40000 : random() % 2000));
    }
    writer.End();
}

}  // namespace

int main()
{
    const auto folder = std::filesystem::temp_directory_path();
    const std::string path = (folder / "asf_demux_bench.asf").string();
    const std::string shortPath = (folder / "asf_demux_bench_start.asf").string();
    // Both recordings are complete before any timing starts, so writing them is in no figure.
    WriteRecording(path, kDurationMs);
    WriteRecording(shortPath, kStartUpDurationMs);
    uint64_t samples = 0;
    uint64_t sampleBytes = 0;
    int ffmpegStatus = 0;
    // Builds a run for one file. The closure holds its own copy of the name but shares
    // ffmpegStatus with main.
    const auto ffmpeg = [&](const std::string& file) {
        return [&, file] {
            // Input from /dev/null keeps ffmpeg from reading the terminal.
            const std::string command =
                "ffmpeg -v quiet -i '" + file + "' -map 0 -copy_unknown -c copy -f null - </dev/null";
            const int status = std::system(command.c_str());
            // A later success does not clear an earlier failure, so one bad round is enough to
            // void the comparison.
            ffmpegStatus = status != 0 ? status : ffmpegStatus;
        };
    };
    // The results come back in the order of the runs: our demuxer, ffmpeg on the hour, ffmpeg on
    // the short file.
    const std::vector<bench::Timing> t =
        bench::MedianOfAlternatingRuns(kRounds, {[&] {
                                                     AsfFileInput input(path);
                                                     AsfDemuxer demuxer(input);
                                                     AsfMediaObject object;
                                                     // Reset in each run, so the totals printed at the
                                                     // end are those of a single pass over the file.
                                                     samples = sampleBytes = 0;
                                                     while (demuxer.Next(object)) {
                                                         ++samples;
                                                         sampleBytes += object.data.size();
                                                     }
                                                 },
                                                 ffmpeg(path), ffmpeg(shortPath)});
    std::filesystem::remove(path);
    std::filesystem::remove(shortPath);
    if (ffmpegStatus != 0) {
        std::fprintf(stderr, "ffmpeg failed (status %d): no reference\n", ffmpegStatus);
        return 1;
    }
    // ffmpeg's work on the hour alone: each round less that round's start-up.
    const bench::Timing& ours = t[0];
    // A copy, because the last ratio below still needs t[1] with the start-up included.
    bench::Timing work = t[1];
    const bench::Timing& startUp = t[2];
    for (size_t i = 0; i < work.wallRounds.size(); ++i) {
        work.wallRounds[i] -= startUp.wallRounds[i];
        work.cpuRounds[i] -= startUp.cpuRounds[i];
    }
    // The old medians belong to the unadjusted rounds. The median of the differences need not
    // equal the difference of the medians, so both are taken afresh.
    work.wallSeconds = bench::Median(work.wallRounds);
    work.cpuSeconds = bench::Median(work.cpuRounds);
    // The sanitizer slows the code built here but not the separate ffmpeg process, which skews the
    // ratio against our demuxer.
    if (kSanitized)
        std::printf(
            "note: built with AddressSanitizer; configure with -DTAMO_SANITIZE=OFF for a fair ratio\n");
    std::printf("demuxed %llu samples (%.1f MB) of one hour; %d alternating rounds after a warm-up\n",
                static_cast<unsigned long long>(samples), sampleBytes / 1e6, kRounds);
    std::printf("ffmpeg's start-up (a %lld ms recording): wall %.1f ms, cpu %.1f ms\n",
                static_cast<long long>(kStartUpDurationMs), startUp.wallSeconds * 1e3,
                startUp.cpuSeconds * 1e3);
    bench::PrintAgainst("our demuxer", ours, "ffmpeg -c copy less its start-up", work);
    bench::PrintRatio("our demuxer", ours, "ffmpeg less its start-up", work, bench::Clock::Cpu);
    bench::PrintRatio("our demuxer", ours, "ffmpeg with its start-up", t[1], bench::Clock::Cpu);
    return 0;
}

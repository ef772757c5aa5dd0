/*
 * Produces an ASF file whose sample contents and times are known in advance, so that a test can
 * compare what a reader delivers with what was written. Write describes the three streams, lets
 * RecordedScreen build all screen samples in memory, and then passes everything to AsfFileWriter
 * step by step between Begin and End. The screen samples are picked by index, so they must be
 * complete and in step order before writing starts. The returned object holds the path and the
 * board samples a reader should deliver.
 */
#pragma once
// A short lesson recording written by our container the way the recorder
// lays it out: sound (stream 1), camera video (stream 2) and the screen
// stream (stream 3), one sample each every 100 ms. The screen stream starts
// with a screen chunk and then carries one board-event sample per step, a
// clean point every fifth; their times are kept for the tests.
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "../skylet/RecordedScreen.h"
#include "platform/wmf/asf/AsfFileWriter.h"
#include "platform/wmf/asf/ByteWriter.h"
#include "tests/platform/wmf/AsfFileOutput.h"

namespace morvu::testing {

struct BoardSample {
    std::vector<std::uint8_t> bytes;
    std::uint64_t time100ns;
};

struct TestRecording {
    static constexpr std::uint16_t kAudio = 1;
    static constexpr std::uint16_t kVideo = 2;
    static constexpr std::uint16_t kScreen = 3;
    static constexpr int kSteps = 20;
    // In units of 100 ns, so a step is 0.1 s and the 20 steps make 2 s.
    static constexpr std::uint64_t kStep100ns = 1'000'000;
    static constexpr int kVideoSide = 16;
    static constexpr std::uint32_t kVersion = 11;

    std::filesystem::path path;
    // In file order, without the screen chunks written at time 0: 19 entries, for steps 1 to 19.
    std::vector<BoardSample> boardSamples;

    static TestRecording Write(const char* name)
    {
        namespace asf = tamo::wmf::asf;
        TestRecording recording;
        std::filesystem::create_directories(TAMO_TEST_OUTPUT);
        recording.path = std::filesystem::path(TAMO_TEST_OUTPUT) / name;

        asf::AsfStreamDescription audio;
        audio.number = kAudio;
        audio.bitrate = 128000;
        audio.mediaType.majorType = asf::ids::kMediaTypeAudio;
        audio.mediaType.subType = asf::ids::kSubtypePcm;
        audio.mediaType.formatType = asf::ids::kFormatWaveFormatEx;
        audio.mediaType.sampleSizeBytes = 2;
        audio.mediaType.fixedSizeSamples = true;
        // Mono, 8000 samples a second, 16 bits: 2 bytes a sample give 16,000 bytes a second, which
        // is the 128,000 bits declared above and the 1600 bytes written per 100 ms step.
        WAVEFORMATEX wave{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
        audio.mediaType.format.assign(reinterpret_cast<const std::uint8_t*>(&wave),
                                      reinterpret_cast<const std::uint8_t*>(&wave) + sizeof wave);

        asf::AsfStreamDescription video;
        video.number = kVideo;
        video.bitrate = 64000;
        video.mediaType.majorType = asf::ids::kMediaTypeVideo;
        video.mediaType.subType = asf::ids::kSubtypeRgb24;
        video.mediaType.formatType = asf::ids::kFormatVideoInfo;
        // 16 x 16 x 3 = 768 bytes. A row takes 48 bytes, already a multiple of four, so the bitmap
        // rows need no padding.
        video.mediaType.sampleSizeBytes = kVideoSide * kVideoSide * 3;
        video.mediaType.fixedSizeSamples = true;
        VIDEOINFOHEADER info{};
        info.AvgTimePerFrame = static_cast<REFERENCE_TIME>(kStep100ns);
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kVideoSide;
        info.bmiHeader.biHeight = kVideoSide;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        info.bmiHeader.biSizeImage = kVideoSide * kVideoSide * 3;
        video.mediaType.format.assign(reinterpret_cast<const std::uint8_t*>(&info),
                                      reinterpret_cast<const std::uint8_t*>(&info) + sizeof info);

        asf::AsfStreamDescription screen;
        screen.number = kScreen;
        screen.bitrate = 256000;
        screen.mediaType.majorType = *asf::Guid::Parse("{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}");
        screen.mediaType.subType = *asf::Guid::Parse("{260ACA2A-F780-4212-82B6-766263CE3BEF}");

        RecordedScreen recorded(16, 16);
        recorded.Solid(0, 0, 16, 16, 0x07);
        recorded.Flush();
        // Counted after Flush and before the first Pointer call, so it marks where the board
        // events begin in the list.
        const std::size_t chunkSamples = recorded.Samples().size();
        for (int step = 1; step < kSteps; ++step)
            recorded.Pointer(step, step);

        asf::AsfFileOutput output(recording.path);
        asf::AsfFileOptions options;
        options.packetSizeBytes = 4096;
        asf::AsfFileWriter writer(output, {audio, video, screen},
                                  {{u"Version", asf::AsfAttributeType::kDword, {kVersion, 0, 0, 0}}},
                                  options);
        writer.Begin();
        // All chunks share time 0 and are clean points, so playback from the start has the whole
        // screen before the first board event.
        for (std::size_t i = 0; i < chunkSamples; ++i)
            writer.WriteSample(kScreen, 0, kStep100ns, true, recorded.Samples()[i].bytes);
        for (int step = 0; step < kSteps; ++step) {
            const std::uint64_t time = step * kStep100ns;
            // Sound and camera samples are filled with their step number, which tells them apart.
            writer.WriteSample(kAudio, time, kStep100ns, true,
                               std::vector<std::uint8_t>(1600, std::uint8_t(step)));
            writer.WriteSample(kVideo, time, kStep100ns, true,
                               std::vector<std::uint8_t>(kVideoSide * kVideoSide * 3, std::uint8_t(step)));
            if (step == 0)
                continue;
            // Relies on each Pointer call having added exactly one sample. With two chunk samples,
            // step 3 would be at index 2 + 3 - 1 = 4.
            const auto& bytes = recorded.Samples()[chunkSamples + step - 1].bytes;
            // Clean points fall on steps 5, 10 and 15; a seek to a time between two of them has to
            // start reading at the earlier one.
            writer.WriteSample(kScreen, time, kStep100ns, step % 5 == 0, bytes);
            recording.boardSamples.push_back({bytes, time});
        }
        writer.End();
        return recording;
    }
};

}  // namespace morvu::testing

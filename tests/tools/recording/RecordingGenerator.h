#pragma once
// Writes synthetic recordings (.RVZ) with known content for the replay tests:
// the streams asked for, PCM tone, camera frames, a small screen painted
// by ZRLE and CopyRect updates, and board events with key points at chosen
// times, through the same ASF writer, screen-stream writer and board-event
// stream as a real recording.
#include <cstdint>
#include <string>
#include <vector>

#include "remote/encode/ScreenFrame.h"
#include "remote/pixels/PixelFormat.h"

namespace recgen {

// Limits of what may be asked for.
// Two hours: a long lesson, as the seeking benchmark replays one.
constexpr std::uint32_t kMaxLengthMs = 2 * 60 * 60 * 1000;
constexpr int kMaxVideoSide = 1920;
constexpr int kMaxScreenSide = 1024;
constexpr int kMaxFramesPerSecond = 60;

enum class VideoCoding { Yuy2 = 1, Mjpeg };

struct RecordingPlan {
    std::uint32_t lengthMs = 5000;
    // Sound: a sine tone, 22.05 kHz mono 16-bit PCM, on stream 1.
    bool audio = true;
    std::uint32_t toneHz = 1000;
    // Camera: frames of moving colour bars on stream 2, packed YUY2 as a
    // camera delivers them or Motion JPEG as the recorder stores them.
    bool video = false;
    VideoCoding videoCoding = VideoCoding::Yuy2;
    int videoWidth = 176;
    int videoHeight = 144;
    int framesPerSecond = 15;
    // Screen: a framebuffer in the client's 16-bit format, updated every
    // screenUpdateMs; without it stream 3 carries board events and
    // keep-alives only, as in Board mode.
    bool screen = true;
    int screenWidth = 64;
    int screenHeight = 48;
    std::uint32_t screenUpdateMs = 500;
    // Board events: a page reset at every key point, an element added and a
    // pointer move with every screen update's time.
    bool boardEvents = true;
    // Each starts a self-contained stretch: a restarted screen chunk with the
    // whole screen and a page-reset board event. The first should be 0.
    std::vector<std::uint32_t> keyPointsMs = {0};
};

struct RecordingSummary {
    int audioSamples = 0;
    int videoFrames = 0;
    int screenUpdates = 0;
    int boardEventSamples = 0;
    // CRC-32 of every video sample (YUY2 frame or JPEG picture), in order.
    std::vector<std::uint32_t> videoFrameCrcs;
    morvu::PixelFormat screenFormat;
    // The screen at the end of the recording (0x00RRGGBB).
    morvu::ScreenFrame finalScreen;
};

// Throws std::invalid_argument for a plan outside the limits and
// std::runtime_error (tamo::wmf::asf::AsfError among them) when the file
// cannot be written.
RecordingSummary WriteRecording(const RecordingPlan& plan, const std::string& path);

// The plan from command-line arguments (after the file name); throws
// std::invalid_argument with the reason.
RecordingPlan ParseRecordingArguments(const std::vector<std::string>& arguments);

}  // namespace recgen

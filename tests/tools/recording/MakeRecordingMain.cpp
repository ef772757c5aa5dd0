// make_recording FILE [options]: writes a synthetic recording for the replay
// tests. Exits non-zero with the reason on any failure.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "RecordingGenerator.h"

namespace {

const char kUsage[] =
    "usage: make_recording FILE.RVZ [--length-ms N] [--no-audio] [--tone-hz N]\n"
    "                      [--yuy2 WxH | --mjpeg WxH] [--fps N]\n"
    "                      [--screen WxH | --no-screen] [--update-ms N] [--no-events] [--key-ms N]...\n";

}  // namespace

int main(int argc, char** argv)
{
    // A missing file name ends with status 2; a bad option or failed write is thrown as an
    // exception and ends below with status 1.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        // Options start after the file name, so with FILE alone the range is empty and the plan
        // keeps its defaults. The parser checks only the syntax; WriteRecording checks the ranges
        // before it creates the file.
        const recgen::RecordingPlan plan = recgen::ParseRecordingArguments({argv + 2, argv + argc});
        const recgen::RecordingSummary summary = recgen::WriteRecording(plan, argv[1]);
        std::printf("%s: %d sound samples, %d video frames, %d screen updates, %d board-event samples\n",
                    argv[1], summary.audioSamples, summary.videoFrames, summary.screenUpdates,
                    summary.boardEventSamples);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_recording: %s\n", e.what());
        return 1;
    }
}

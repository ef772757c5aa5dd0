// screen_stream_dump over a file the writer made, and over a broken one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ScreenStreamFakes.h"
#include "recorder/events/CBoardEventStream.h"
#include "recorder/screen/CVncSampleWriter.h"
#include "recorder/screen/ScreenSampleFile.h"

namespace morvu {
namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

ToolRun RunDump(const std::string& path, const std::string& errorPath)
{
    const std::string command = std::string(SCREEN_STREAM_DUMP) + " '" + path + "' 2>'" + errorPath + "'";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ScreenStreamDump, PrintsOneLinePerSampleAndFailsOnAMalformedOne)
{
    const std::string folder = TAMO_TEST_OUTPUT;
    const std::string path = folder + "/dump-input.samples";
    const std::string errors = folder + "/dump-errors.txt";
    std::vector<std::uint8_t> screen(5000);
    for (std::size_t i = 0; i < screen.size(); ++i)
        screen[i] = static_cast<std::uint8_t>(i % 251);
    {
        ScreenSampleFileSink sink(path);
        testing::ManualClock clock;
        testing::ManualTiming timing;
        CVncSampleWriter writer(sink, timing);
        writer.SetClock(&clock);
        RfbSessionInfo info;
        info.width = 800;
        info.height = 600;
        info.pixelFormat = PixelFormat::Rgb565();
        writer.SetSessionInfo(&info);
        clock.nowMs = 50;
        writer.BeginWriting();
        CBoardEventStream events(writer);
        PageResetRecord page;
        page.colour = 0x102030;
        events.WritePageReset(page, {});
        events.FlushEvents();
        clock.nowMs = 1250;
        writer.Write(screen.data(), static_cast<int>(screen.size()));
        writer.Flush();
        clock.nowMs = 1300;
        events.WritePointer(7, 8, PointerVisibility::Shown);
        events.FlushEvents();
        timing.Advance(1000);
        clock.nowMs = 2400;
        writer.WriteKeepAlive();
    }
    const ToolRun run = RunDump(path, errors);
    EXPECT_EQ(run.exitCode, 0) << ReadAll(errors);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx", crc32(0, screen.data(), static_cast<uInt>(screen.size())));
    const std::string expected =
        "0 board-event seq=0 clean | page-reset board colour=102030 picture=none | view x=0 y=0 zoom=1\n"
        "1200 chunk seq=0 restart 800x600 bpp=16 depth=16 inflated=5000 crc32=" +
        std::string(crc) +
        "\n"
        "1250 board-event seq=1 | pointer shown=1 x=7 y=8\n"
        "2400 keep-alive seq=0\n";
    EXPECT_EQ(run.out, expected);

    // Cut the file inside its last sample.
    std::string bytes = ReadAll(path);
    const std::string cutPath = folder + "/dump-cut.samples";
    std::ofstream(cutPath, std::ios::binary) << bytes.substr(0, bytes.size() - 1);
    ToolRun cut = RunDump(cutPath, errors);
    EXPECT_NE(cut.exitCode, 0);
    EXPECT_NE(ReadAll(errors).find("cut short"), std::string::npos) << ReadAll(errors);

    // Damage the compressed bytes of the chunk (the second sample).
    // Magic, the first sample's record, the chunk's record header, header
    // word, restart header and zlib header.
    const std::size_t firstSize = static_cast<std::uint8_t>(bytes[8 + 12]);
    const std::size_t chunkData = 8 + 16 + firstSize + 16 + 2 + 20 + 2;
    for (std::size_t i = chunkData; i < chunkData + 8; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x55);
    const std::string damagedPath = folder + "/dump-damaged.samples";
    std::ofstream(damagedPath, std::ios::binary) << bytes;
    const ToolRun damaged = RunDump(damagedPath, errors);
    EXPECT_NE(damaged.exitCode, 0);
    EXPECT_NE(ReadAll(errors).find("Failed to decompress data stream"), std::string::npos) << ReadAll(errors);
    EXPECT_EQ(damaged.out.find("chunk"), std::string::npos) << "the first line came before the failure only";
}

}  // namespace
}  // namespace morvu

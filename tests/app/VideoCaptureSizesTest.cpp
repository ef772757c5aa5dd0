/*
 * Checks GetFilterVideoSizes on fake filters: it reads the first output pin's video formats and
 * replaces the list with their sizes, ordered by width and then height, each once. A test builds
 * media types, hands their addresses to pins and the pins' addresses to a filter, so each must be
 * declared before what points to it.
 */
#include <gtest/gtest.h>

#include "FakeCaptureFilter.h"
#include "app/settings/VideoCaptureSizes.h"

namespace {

using Sizes = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Media types of a camera pin; each keeps its format block alive.
struct VideoType {
    // Any format type other than VideoInfo2 carries a VIDEOINFOHEADER block,
    // so a reader that ignored the format type would take its size.
    VideoType(const GUID& formatType, LONG width, LONG height)
    {
        const BITMAPINFOHEADER header = {
            sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        type.majortype = MEDIATYPE_Video;
        type.formattype = formatType;
        if (formatType == FORMAT_VideoInfo2) {
            info2.bmiHeader = header;
            type.cbFormat = sizeof info2;
            type.pbFormat = reinterpret_cast<BYTE*>(&info2);
        } else {
            info.bmiHeader = header;
            type.cbFormat = sizeof info;
            type.pbFormat = reinterpret_cast<BYTE*>(&info);
        }
    }
    // A copy's pbFormat would still point into the original's format block.
    VideoType(const VideoType&) = delete;

    AM_MEDIA_TYPE type = {};
    VIDEOINFOHEADER info = {};
    VIDEOINFOHEADER2 info2 = {};
};

TEST(VideoCaptureSizes, FirstOutputPinsVideoFormatsSortedOnce)
{
    VideoType vga(FORMAT_VideoInfo, 640, 480);
    VideoType vgaAgain(FORMAT_VideoInfo2, 640, 480);
    VideoType wide(FORMAT_VideoInfo2, 640, 360);
    VideoType small(FORMAT_VideoInfo, 176, 144);
    VideoType hd(FORMAT_VideoInfo, 1280, 720);
    // Its format block is a readable video header, so 9999 x 9999 would end the list if the format
    // type were ignored.
    VideoType wave(FORMAT_WaveFormatEx, 9999, 9999);
    VideoType inputOnly(FORMAT_VideoInfo, 1, 1);
    VideoType secondOutput(FORMAT_VideoInfo, 2, 2);

    fake::Pin input(PINDIR_INPUT, {&inputOnly.type});
    fake::Pin capture(PINDIR_OUTPUT,
                      {&vga.type, &wave.type, &hd.type, &vgaAgain.type, &small.type, &wide.type});
    fake::Pin preview(PINDIR_OUTPUT, {&secondOutput.type});
    fake::Filter camera({&input, &capture, &preview});

    // The entry already in the list must be gone afterwards.
    Sizes sizes = {{3, 3}};
    GetFilterVideoSizes(&camera, sizes);
    // 640 x 480 comes in both header kinds but is listed once; 640 x 360 precedes it by height.
    // The sizes 1 x 1 and 2 x 2 belong to the other pins.
    EXPECT_EQ(sizes, (Sizes{{176, 144}, {640, 360}, {640, 480}, {1280, 720}}));
}

TEST(VideoCaptureSizes, FilterWithoutOutputPinOrFormatsGivesNothing)
{
    VideoType truncated(FORMAT_VideoInfo, 640, 480);
    // One byte short of the header, so the format must be passed over although its pointer and
    // size fields are filled in.
    truncated.type.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
    fake::Pin input(PINDIR_INPUT, {});
    fake::Pin output(PINDIR_OUTPUT, {&truncated.type});

    Sizes sizes = {{3, 3}};
    fake::Filter sink({&input});
    GetFilterVideoSizes(&sink, sizes);
    EXPECT_TRUE(sizes.empty());

    fake::Filter broken({&output});
    GetFilterVideoSizes(&broken, sizes);
    EXPECT_TRUE(sizes.empty());
}

}  // namespace

/*
 * Checks how a background picture keeps its file, as compressed bytes that unpack to a decimal
 * byte count followed by the file itself, and what becomes of that form when it is read back from
 * a tagged stream. Record wraps compressed bytes the way a stream holds them, and ReadRecord feeds
 * such a record to a picture. Tests that need a picture size hold a TestDecoderScope for their
 * whole body; the last one has none and expects loading to fail.
 */
#include "board/model/BackgroundPicture.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "board/model/PageDefaults.h"
#include "board/stream/ApErrorCodes.h"
#include "tests/board/model/ModelTestSupport.h"

using namespace modeltest;
using boardtest::CatchAp;

namespace {

std::string Record(const std::string& compressed)
{
    return boardtest::Bytes([&](TaggedStream& s) { WriteTaggedString(s, compressed); });
}

void ReadRecord(BackgroundPicture& picture, const std::string& compressed)
{
    boardtest::ReadFrom(Record(compressed), [&](TaggedStream& s) {
        picture.Read(s);
        return 0;
    });
}

TEST(BackgroundPictureTest, StoresTheFileBytesBehindTheirDecimalCount)
{
    TestDecoderScope decoder;
    const std::string file = PictureFile(640, 480, 20135);
    const std::string path = std::string(TAMO_TEST_OUTPUT) + "/picture-640x480.pic";
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before LoadFile reads them.
    std::ofstream(path, std::ios::binary) << file;

    BackgroundPicture picture;
    picture.LoadFile(path);
    EXPECT_EQ(picture.GetWidth(), 640);
    EXPECT_EQ(picture.GetHeight(), 480);
    EXPECT_FALSE(picture.IsEmpty());
    EXPECT_EQ(Inflate(picture.CompressedData()), "20135" + file);

    BackgroundPicture read;
    ReadRecord(read, picture.CompressedData());
    EXPECT_EQ(read.GetWidth(), 640);
    EXPECT_EQ(read.CompressedData(), picture.CompressedData());
}

TEST(BackgroundPictureTest, MetafileTakesTheBoardSize)
{
    TestDecoderScope decoder;
    SetPageDefaultsSource([] {
        PageDefaults d;
        d.boardWidth = 1366;
        d.boardHeight = 768;
        return d;
    });
    BackgroundPicture picture;
    picture.LoadFileBytes("WMF placeable");
    // The size is read after the source is reset, so the picture must have taken it while loading.
    SetPageDefaultsSource(nullptr);
    EXPECT_EQ(picture.GetWidth(), 1366);
    EXPECT_EQ(picture.GetHeight(), 768);
}

TEST(BackgroundPictureTest, StoredBytesThatDoNotDecodeReadAsNoPicture)
{
    TestDecoderScope decoder;
    // The file is 100 bytes long, so a count of 100 is exact, 101 asks for one byte too many, and
    // twenty nines exceed what 64 bits can hold (about 1.8e19).
    const std::string file = PictureFile(30, 20, 100);
    const size_t tooMany = BackgroundPicture::kMaxFileBytes + 1;
    const struct {
        const char* what;
        std::string compressed;
        bool decodes;
    } cases[] = {
        {"whole", Deflate("100" + file), true},
        {"white space before the count", Deflate(" \r\n\t100" + file), true},
        {"more bytes than counted", Deflate("100" + file + "tail"), true},
        {"count beyond the data", Deflate("101" + file), false},
        {"count beyond the cap", Deflate(std::to_string(tooMany) + file), false},
        {"count of twenty digits", Deflate("99999999999999999999" + file), false},
        {"no count", Deflate(file), false},
        {"not a picture", Deflate("8GIF89a00"), false},
        {"not deflate data", std::string("\xff\xff\xff\xff garbage", 12), false},
        {"deflate cut short", Deflate("100" + file).substr(0, 20), false},
        {"picture too wide", Deflate("13PIC 16385 10\n"), false},
        {"picture with too many pixels", Deflate("16PIC 10000 10000\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BackgroundPicture picture;
        // A 5 by 5 picture is loaded first, so a failed read must show width 0 and not the old 5.
        picture.LoadFileBytes(PictureFile(5, 5));
        ReadRecord(picture, c.compressed);
        EXPECT_EQ(picture.IsEmpty(), !c.decodes);
        EXPECT_EQ(picture.GetWidth(), c.decodes ? 30 : 0);
        EXPECT_EQ(picture.CompressedData(), c.compressed) << "written back as read";
    }
}

TEST(BackgroundPictureTest, EmptyRecordKeepsThePictureOnShow)
{
    TestDecoderScope decoder;
    BackgroundPicture picture;
    picture.LoadFileBytes(PictureFile(64, 32));
    ReadRecord(picture, "");
    EXPECT_FALSE(picture.IsEmpty());
    EXPECT_EQ(picture.GetWidth(), 64);
    // The picture stays visible but its stored bytes go, so a record made from them is empty
    // again.
    EXPECT_TRUE(picture.CompressedData().empty());
}

TEST(BackgroundPictureTest, WithoutADecoderPicturesKeepTheirBytesButHaveNoSize)
{
    BackgroundPicture picture;
    EXPECT_EQ(CatchAp([&] { picture.LoadFileBytes(PictureFile(64, 32)); }).code, kErrInvalidImageFormat);
    const std::string stored = Deflate("10" + PictureFile(1, 1).substr(0, 10));
    // Loading a new file fails without a decoder, but reading a stored record must not throw, or a
    // board holding one could not be written back unchanged.
    ReadRecord(picture, stored);
    EXPECT_TRUE(picture.IsEmpty());
    EXPECT_EQ(Record(picture.CompressedData()), Record(stored));
}

}  // namespace

#include "platform/wmf/profile/Profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/wmf/asf/AsfHeader.h"
#include "platform/wmf/asf/ByteWriter.h"
#include "platform/wmf/codec/ImaAdpcmFormat.h"
#include "platform/wmf/profile/ProfileError.h"

namespace tamo::wmf {
namespace {

namespace ids = asf::ids;
const asf::Guid kScreenMajor = *asf::Guid::Parse("{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}");
const asf::Guid kScreenSubtype = *asf::Guid::Parse("{260ACA2A-F780-4212-82B6-766263CE3BEF}");

// Reads a shipped profile file: UTF-16LE after the byte-order mark.
std::string LoadProfileText(const std::string& name)
{
    std::ifstream file(std::string(TAMO_SOURCE_DIR) + "/recorder/profiles/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text +=
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    }
    return Utf16ToUtf8(text);
}

TEST(ShippedProfiles, ListAudioThenVideoThenTheScreenStreamNumberThree)
{
    struct Case {
        const char* file;
        bool video;
        uint32_t sampleRate;
    };
    for (const Case& c : {Case{"tamo.prx", true, 22050}, Case{"tamo_na.prx", false, 8000},
                          Case{"tamo_nv.prx", false, 22050}}) {
        SCOPED_TRACE(c.file);
        const Profile profile = ParseProfile(LoadProfileText(c.file));
        ASSERT_EQ(profile.streams.size(), c.video ? 3u : 2u);

        const StreamProfile& audio = profile.streams.front();
        EXPECT_EQ(asf::KindOf(audio.mediaType), asf::AsfStreamKind::kAudio);
        // IMA ADPCM, which the writer makes from 16-bit PCM of the same rate.
        EXPECT_EQ(audio.mediaType.subType, *asf::Guid::Parse("{00000011-0000-0010-8000-00AA00389B71}"));
        ImaAdpcmFormat adpcm;
        ASSERT_TRUE(ImaAdpcmFormat::FromWaveFormat(audio.mediaType.format, &adpcm));
        EXPECT_EQ(adpcm.channels, 1);
        EXPECT_EQ(adpcm.samplesPerSecond, c.sampleRate);
        EXPECT_EQ(audio.mediaType.format.size(), asf::kWaveFormatExBytes + 2);  // samples per block
        EXPECT_EQ(asf::ReadU32(audio.mediaType.format.data() + 8),
                  c.sampleRate * adpcm.blockAlignBytes / adpcm.SamplesPerBlock());
        EXPECT_EQ(audio.bitrate, asf::ReadU32(audio.mediaType.format.data() + 8) * 8);

        if (c.video) {
            const StreamProfile& video = profile.streams[1];
            EXPECT_EQ(asf::KindOf(video.mediaType), asf::AsfStreamKind::kVideo);
            EXPECT_EQ(video.mediaType.subType, ids::kSubtypeMjpg);
            asf::VideoFrameSize size;
            ASSERT_TRUE(asf::ReadVideoFrameSize(video.mediaType, &size));
            EXPECT_EQ(size.width, 320);
            EXPECT_EQ(size.height, 240);
            EXPECT_EQ(asf::ReadU32(video.mediaType.format.data() + asf::kVideoInfoBitmapOffset + 16),
                      0x47504A4Du);
        }

        const StreamProfile& screen = profile.streams.back();
        EXPECT_EQ(screen.number, 3);
        EXPECT_EQ(screen.mediaType.majorType, kScreenMajor);
        EXPECT_EQ(screen.mediaType.subType, kScreenSubtype);
        EXPECT_EQ(asf::KindOf(screen.mediaType), asf::AsfStreamKind::kBinary);
        EXPECT_EQ(screen.bitrate, 256000u);
        EXPECT_EQ(screen.bufferWindowMs, 4000u);
    }
}

constexpr const char* kAudio =
    R"(<streamconfig majortype="{73647561-0000-0010-8000-00AA00389B71}" streamnumber="1" bitrate="1">)"
    R"(<wmmediatype subtype="{00000001-0000-0010-8000-00AA00389B71}">)"
    R"(<waveformatex wFormatTag="1" nChannels="1" nSamplesPerSec="8000" nAvgBytesPerSec="16000" nBlockAlign="2" wBitsPerSample="16"/>)"
    R"(</wmmediatype></streamconfig>)";

TEST(ProfileText, AcceptsCommentsDeclarationEntitiesAndSingleQuotes)
{
    const Profile profile =
        ParseProfile(std::string("<?xml version='1.0'?><!-- c --><PROFILE name='a &amp; b'>") + kAudio +
                     "<!-- d --></PROFILE>");
    EXPECT_EQ(profile.name, "a & b");
    ASSERT_EQ(profile.streams.size(), 1u);
    EXPECT_EQ(profile.streams[0].bitrate, 1u);
}

TEST(ProfileText, RefusesTextThatCannotDescribeARecording)
{
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    for (int i = 0; i < 40; ++i)
        deep += "</a>";
    const std::string cases[] = {
        "",
        "not xml",
        "<profile>",                                                             // no end tag
        "<profile></other>",                                                     // mismatched
        "<profile></profile>",                                                   // no streams
        "<other>" + std::string(kAudio) + "</other>",                            // wrong root
        "<profile>" + std::string(kAudio) + std::string(kAudio) + "</profile>",  // repeated number
        "<profile><streamconfig majortype='{73647561-0000-0010-8000-00AA00389B71}' bitrate='1'>"
        "<wmmediatype "
        "subtype='{00000001-0000-0010-8000-00AA00389B71}'/></streamconfig></profile>",  // no number
        "<profile><streamconfig majortype='{73647561-0000-0010-8000-00AA00389B71}' "
        "streamnumber='1' bitrate='1'>"
        "<wmmediatype "
        "subtype='{00000001-0000-0010-8000-00AA00389B71}'/></streamconfig></profile>",  // audio, no format
        "<profile><streamconfig majortype='{nonsense}' streamnumber='1' bitrate='1'>"
        "<wmmediatype "
        "subtype='{00000001-0000-0010-8000-00AA00389B71}'/></streamconfig></profile>",
        "<profile><streamconfig majortype='{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}' "
        "streamnumber='128' bitrate='1'>"
        "<wmmediatype "
        "subtype='{260ACA2A-F780-4212-82B6-766263CE3BEF}'/></streamconfig></profile>",
        "<profile><streamconfig majortype='{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}' "
        "streamnumber='3' bitrate='99999999999'>"
        "<wmmediatype "
        "subtype='{260ACA2A-F780-4212-82B6-766263CE3BEF}'/></streamconfig></profile>",
        "<profile name='&bogus;'>" + std::string(kAudio) + "</profile>",
        "<profile>" + deep + "</profile>",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseProfile(text), ProfileError);
    }
}

TEST(ProfileText, Utf16ConversionKeepsPairsAndReplacesLoneSurrogates)
{
    EXPECT_EQ(Utf16ToUtf8(u"a\u00e9\u20ac\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace tamo::wmf

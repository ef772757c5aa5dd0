// The sound codec: what it writes must sound like its input, decode the same
// in ffmpeg as in our reader, and survive any bytes a file may hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

#include <sys/wait.h>

#include "platform/wmf/asf/ByteWriter.h"
#include "platform/wmf/codec/ImaAdpcmDecoder.h"
#include "platform/wmf/codec/ImaAdpcmEncoder.h"
#include "platform/wmf/codec/StreamInput.h"

namespace tamo::wmf {
namespace {

namespace ids = asf::ids;

// blockBytes covers all channels together. Nothing is checked here; Valid and FromWaveFormat are
// there for that.
ImaAdpcmFormat Format(int channels, uint32_t rate, size_t blockBytes)
{
    ImaAdpcmFormat format;
    format.channels = channels;
    format.samplesPerSecond = rate;
    format.blockAlignBytes = blockBytes;
    return format;
}

// Returns interleaved samples. Channel c carries c + 1 times the base frequency, so exchanged
// channels would not pass as correct. The amplitude must stay within 16 bits, as the cast doesn't
// clamp.
std::vector<int16_t> Tone(int channels, uint32_t rate, size_t frames, double hz, double amplitude)
{
    std::vector<int16_t> samples;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<int16_t>(
                std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * (c + 1) * double(i) / rate))));
    return samples;
}

// Low byte first, whatever the host's byte order. The cast to unsigned comes before the shift so
// that negative values split cleanly: -2 becomes FE FF.
std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    for (const int16_t s : samples) {
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    return bytes;
}

// The reverse of Bytes: FE FF becomes 0xFFFE and the cast makes it -2 again. An odd byte at the
// end is ignored.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> samples;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

// Signal to noise in dB over the first `count` samples.
double SnrDb(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, size_t count)
{
    // count may not exceed the length of either list. Decoded audio is often longer than the tone
    // because of the filled last block, so callers pass the tone's length.
    double signal = 0, noise = 0;
    for (size_t i = 0; i < count; ++i) {
        signal += double(original[i]) * original[i];
        noise += (double(original[i]) - decoded[i]) * (double(original[i]) - decoded[i]);
    }
    // The lower limit of 1 avoids dividing by zero when both lists are equal. A result of 20 dB
    // means that the noise has a hundredth of the signal's power.
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

// Builds the 20-byte wave format: the 18 bytes of a WAVEFORMATEX and two more for the samples per
// block.
std::vector<uint8_t> WaveFormat(const ImaAdpcmFormat& format)
{
    std::vector<uint8_t> wave;
    asf::ByteWriter writer(wave);
    writer.U16(ImaAdpcmFormat::kFormatTag);
    writer.U16(static_cast<uint16_t>(format.channels));
    writer.U32(format.samplesPerSecond);
    // The byte rate multiplies before it divides, to lose only the final fraction: 22050 * 512 /
    // 1017 gives 11100.
    writer.U32(
        static_cast<uint32_t>(format.samplesPerSecond * format.blockAlignBytes / format.SamplesPerBlock()));
    writer.U16(static_cast<uint16_t>(format.blockAlignBytes));
    writer.U16(4);
    // The number of extra bytes that follow, here the one 16-bit field with the samples per block.
    writer.U16(2);
    writer.U16(static_cast<uint16_t>(format.SamplesPerBlock()));
    return wave;
}

TEST(ImaAdpcm, TonesComeBackCloseToTheInputWhateverPiecesThePcmCameIn)
{
    struct Case {
        int channels;
        uint32_t rate;
        size_t blockBytes;
        double hz;
        double amplitude;
    };
    for (const Case& c : {Case{1, 22050, 512, 1000, 12000}, Case{1, 8000, 256, 440, 30000},
                          Case{2, 44100, 1024, 3000, 8000}, Case{1, 22050, 512, 200, 500}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz " << c.hz << " Hz tone");
        const ImaAdpcmFormat format = Format(c.channels, c.rate, c.blockBytes);
        ASSERT_TRUE(format.Valid());
        const size_t frames = format.SamplesPerBlock() * 5 + 123;  // ends in a partial block
        const std::vector<int16_t> tone = Tone(c.channels, c.rate, frames, c.hz, c.amplitude);
        const std::vector<uint8_t> pcm = Bytes(tone);

        std::vector<uint8_t> whole;
        ImaAdpcmEncoder once(format);
        // Encode returns how many whole blocks it wrote and keeps the remaining 123 frames for
        // later.
        EXPECT_EQ(once.Encode(pcm, whole), 5u);
        EXPECT_EQ(once.PendingFrames(), 123u);
        // Finish fills up the pending frames to a sixth block and reports true because it wrote
        // one.
        EXPECT_TRUE(once.Finish(whole));
        EXPECT_FALSE(once.Finish(whole)) << "nothing waits after Finish";
        ASSERT_EQ(whole.size(), 6 * c.blockBytes);

        // Odd-sized pieces, split inside samples, give the same blocks.
        std::vector<uint8_t> pieces;
        ImaAdpcmEncoder split(format);
        // The sizes run 1, 4, 13, 40, 121, 364, 92 and so on. The odd ones break a 16-bit sample
        // in two, and the added 1 keeps a size from becoming 0, which would stall the loop. The
        // step moves on by the old size before the new one is computed.
        for (size_t at = 0, size = 1; at < pcm.size(); at += size, size = size * 3 % 1001 + 1)
            split.Encode(std::span(pcm).subspan(at, std::min(size, pcm.size() - at)), pieces);
        split.Finish(pieces);
        EXPECT_EQ(pieces, whole);

        std::vector<uint8_t> decoded;
        ASSERT_TRUE(ImaAdpcmDecoder::Decode(format, whole, decoded));
        EXPECT_EQ(decoded.size(), ImaAdpcmDecoder::DecodedBytes(format, whole.size()));
        const std::vector<int16_t> back = Samples(decoded);
        // The decoder can't tell filling from sound, so all six blocks come back in full: 6 * 1017
        // = 6102 frames for the first case, against 5208 in the tone.
        ASSERT_EQ(back.size(), 6 * format.SamplesPerBlock() * c.channels);
        EXPECT_GT(SnrDb(tone, back, tone.size()), 20.0);
        // The last block is filled up with the last sample: it settles there, no click.
        const size_t channels = static_cast<size_t>(c.channels);
        // Looks at the last 64 frames. The start is a multiple of the channel count, so i %
        // channels is the channel, and it picks that channel's final input sample. The tolerance
        // for an amplitude of 12000 is 600.
        for (size_t i = back.size() - 64 * channels; i < back.size(); ++i)
            EXPECT_NEAR(back[i], tone[tone.size() - channels + i % channels], c.amplitude / 20) << i;
    }
}

TEST(ImaAdpcm, FfmpegDecodesOurBlocksToTheToneAsOurDecoderDoes)
{
    const ImaAdpcmFormat format = Format(1, 22050, 512);
    // One second of sound: 21 whole blocks of 1017 frames and 693 frames left for Finish, so 22
    // blocks.
    const std::vector<int16_t> tone = Tone(1, 22050, 22050, 1000, 12000);
    std::vector<uint8_t> blocks;
    ImaAdpcmEncoder encoder(format);
    encoder.Encode(Bytes(tone), blocks);
    encoder.Finish(blocks);
    std::vector<uint8_t> ours;
    ASSERT_TRUE(ImaAdpcmDecoder::Decode(format, blocks, ours));

    // A WAV file around the blocks, as ffmpeg knows it.
    std::filesystem::create_directories(TAMO_TEST_OUTPUT);
    const std::string wavPath = (std::filesystem::path(TAMO_TEST_OUTPUT) / "ima-adpcm-tone.wav").string();
    const std::string pcmPath = (std::filesystem::path(TAMO_TEST_OUTPUT) / "ima-adpcm-tone.raw").string();
    {
        const std::vector<uint8_t> wave = WaveFormat(format);
        std::vector<uint8_t> file;
        asf::ByteWriter writer(file);
        writer.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("RIFF"), 4));
        // The RIFF size counts what follows it: 4 bytes for "WAVE", the format chunk with its
        // 8-byte head, and the data chunk with its own. Here that is 4 + 8 + 20 + 8 + 11264 =
        // 11304.
        writer.U32(static_cast<uint32_t>(4 + 8 + wave.size() + 8 + blocks.size()));
        writer.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("WAVEfmt "), 8));
        writer.U32(static_cast<uint32_t>(wave.size()));
        writer.Bytes(wave);
        writer.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("data"), 4));
        writer.U32(static_cast<uint32_t>(blocks.size()));
        writer.Bytes(blocks);
        std::ofstream(wavPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), file.size());
    }
    // -nostdin keeps ffmpeg from reading the terminal of the test run. The output is raw PCM
    // without a header, so its length can be compared directly with ours.
    const std::string command =
        "ffmpeg -nostdin -v error -y -i '" + wavPath + "' -f s16le -c:a pcm_s16le '" + pcmPath + "' 2>&1";
    const int status = std::system(command.c_str());
    // system returns a wait status, whose exit code has a meaning only if the process ended by
    // itself, hence the order of the two checks.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::ifstream in(pcmPath, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    const std::vector<uint8_t> theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // ffmpeg rounds each step a little differently: the same length and tone.
    ASSERT_EQ(theirs.size(), ours.size());
    // Both decoders are measured against the original tone and not against each other, since small
    // rounding differences are allowed.
    EXPECT_GT(SnrDb(tone, Samples(theirs), tone.size()), 20.0);
    EXPECT_GT(SnrDb(tone, Samples(ours), tone.size()), 20.0);
}

TEST(ImaAdpcm, DamagedBlocksAndFormatsAreRefusedOrCutAtWholeGroups)
{
    const ImaAdpcmFormat format = Format(2, 8000, 256);
    std::vector<uint8_t> blocks(256 * 2, 0x77);
    // A block starts with a 4-byte header per channel whose third byte is the step index. The
    // filler 0x77 would be 119 there and be refused, so it is replaced by 88, the largest value
    // accepted.
    for (size_t block = 0; block < 2; ++block)
        for (size_t c = 0; c < 2; ++c)
            blocks[block * 256 + c * 4 + 2] = 88, blocks[block * 256 + c * 4 + 3] = 0;
    // One byte is already there, so the expected size tells appending from replacing.
    std::vector<uint8_t> pcm{9};
    ASSERT_TRUE(ImaAdpcmDecoder::Decode(format, blocks, pcm));
    EXPECT_EQ(pcm.size(), 1 + 2 * format.SamplesPerBlock() * 2 * 2) << "decoded PCM is appended";

    // A short last block keeps its whole groups: header + one group of each channel.
    pcm.clear();
    // A stereo group takes 4 bytes per channel, so the second block holds its 8-byte header, one
    // group pair of 8 bytes and 5 bytes that are dropped. It yields 1 frame from the header and 8
    // from the groups: 249 + 9 = 258 frames, 1032 bytes.
    ASSERT_TRUE(ImaAdpcmDecoder::Decode(format, std::span(blocks).first(256 + 8 + 8 + 5), pcm));
    EXPECT_EQ(pcm.size(), (format.SamplesPerBlock() + 9) * 2 * 2);
    EXPECT_EQ(pcm.size(), ImaAdpcmDecoder::DecodedBytes(format, 256 + 8 + 8 + 5));

    // The position is the second channel's header in the second block. 89 is one more than the
    // largest step index.
    blocks[256 + 4 + 2] = 89;  // step index out of range in the second block
    // The first block is still good, so a decoder that kept its samples before noticing the second
    // would fail the check below.
    pcm.assign(3, 1);
    EXPECT_FALSE(ImaAdpcmDecoder::Decode(format, blocks, pcm));
    EXPECT_EQ(pcm, std::vector<uint8_t>(3, 1)) << "a refused block leaves the output as it was";

    const std::vector<uint8_t> good = WaveFormat(Format(1, 22050, 512));
    ImaAdpcmFormat read;
    ASSERT_TRUE(ImaAdpcmFormat::FromWaveFormat(good, &read));
    // A mono block of 512 bytes has a 4-byte header with one sample and 508 bytes with two samples
    // each: 1 + 1016 = 1017.
    EXPECT_EQ(read.SamplesPerBlock(), 1017u);
    // One 16-bit field to overwrite: its byte offset in the wave format and the value to put
    // there.
    struct Bad {
        const char* what;
        size_t offset;
        uint16_t value;
    };
    // A mono header alone is 4 bytes, so a block of 4 has no groups. With 510 bytes, 506 remain
    // after the header, which 4 doesn't divide. 1000 samples contradict the 1017 that the block
    // size gives.
    for (const Bad& bad : {Bad{"PCM tag", 0, 1}, Bad{"no channels", 2, 0}, Bad{"nine channels", 2, 9},
                           Bad{"block of a header only", 12, 4}, Bad{"block not in whole groups", 12, 510},
                           Bad{"8 bits", 14, 8}, Bad{"samples per block disagree", 18, 1000}}) {
        // Starts from the good format each time, so only one field is wrong and the refusal can be
        // put down to it.
        std::vector<uint8_t> wave = good;
        wave[bad.offset] = static_cast<uint8_t>(bad.value & 0xFF);
        wave[bad.offset + 1] = static_cast<uint8_t>(bad.value >> 8);
        EXPECT_FALSE(ImaAdpcmFormat::FromWaveFormat(wave, &read)) << bad.what;
    }
    // 17 bytes end inside the field that gives the number of extra bytes.
    EXPECT_FALSE(ImaAdpcmFormat::FromWaveFormat(std::span(good).first(17), &read)) << "short format";
}

TEST(ImaAdpcmStreamInput, TakesPcmAndStoresWholeBlocksAtTheTimeTheirFirstSampleWasGiven)
{
    StreamProfile audio;
    audio.number = 1;
    audio.mediaType.majorType = ids::kMediaTypeAudio;
    audio.mediaType.subType = *asf::Guid::Parse("{00000011-0000-0010-8000-00AA00389B71}");
    audio.mediaType.formatType = ids::kFormatWaveFormatEx;
    audio.mediaType.format = WaveFormat(Format(1, 22050, 512));
    StreamInput input(audio);
    EXPECT_TRUE(input.EverySampleClean());
    ASSERT_EQ(input.Formats().size(), 1u);
    const asf::MediaType& pcm = input.Formats().front();
    EXPECT_EQ(pcm.subType, ids::kSubtypePcm);
    // Offset 4 is the sample rate and 14 the bits per sample. The offered PCM keeps the stream's
    // rate but has 16 bits instead of 4.
    EXPECT_EQ(asf::ReadU32(pcm.format.data() + 4), 22050u);
    EXPECT_EQ(asf::ReadU16(pcm.format.data() + 14), 16);
    EXPECT_TRUE(input.Accepts(pcm));
    EXPECT_FALSE(input.Accepts(audio.mediaType)) << "the input takes PCM, not blocks";

    // 100 ms pieces: 2205 frames; a block is 1017 frames (about 46 ms).
    const std::vector<uint8_t> piece = Bytes(Tone(1, 22050, 2205, 1000, 9000));
    uint64_t time = 0, duration = input.Duration100ns(piece.size());
    EXPECT_EQ(duration, 1000000u);
    // Convert takes the time and duration of the PCM handed in and replaces them with those of the
    // blocks it returns. Two blocks use 2034 of the 2205 frames, and 171 wait.
    std::span<const uint8_t> stored = input.Convert(piece, &time, &duration);
    EXPECT_EQ(stored.size(), 2 * 512u);
    EXPECT_EQ(time, 0u);
    // Only the stored frames count: 2034 frames last 922448 units of 100 ns, less than the 1000000
    // that went in.
    EXPECT_EQ(duration, 2 * 1017 * 10000000ull / 22050);

    // The next piece's blocks begin with the 171 frames held back.
    time = 1000000;
    duration = 1000000;
    stored = input.Convert(piece, &time, &duration);
    EXPECT_EQ(stored.size(), 2 * 512u);
    // 171 frames last 77551 units, so the blocks start at 922449, where the first two ended but
    // for rounding. Without going back, the sound would drift late by the frames held over.
    EXPECT_EQ(time, 1000000 - 171 * 10000000ull / 22050);

    // 4410 - 2034 * 2 = 342 frames wait for the end.
    stored = input.Finish(&time, &duration);
    EXPECT_EQ(stored.size(), 512u);
    // The 342 waiting frames last 155102 units and end at 2000000, which puts their block at
    // 1844898.
    EXPECT_EQ(time, 2000000 - 342 * 10000000ull / 22050);
    // The block is filled up to 1017 frames, but the duration covers only the 342 that were really
    // given.
    EXPECT_EQ(duration, 342 * 10000000ull / 22050);
    // Nothing is pending any more, so a second Finish must not store another block.
    EXPECT_TRUE(input.Finish(&time, &duration).empty());
}

}  // namespace
}  // namespace tamo::wmf

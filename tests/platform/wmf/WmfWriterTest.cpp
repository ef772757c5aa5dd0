// Records through our Windows Media layer the way the recorder does: loads a
// shipped profile, sets up the writer with a file sink, the "Version"
// attribute and the inputs, writes ten seconds and ends. The files stay in
// test-output/wmf/ for the ffprobe/ffmpeg check that runs after this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "platform/ui/ComPtr.h"
#include "platform/wmf/com/WmfApi.h"
#include "tests/support/TestOutput.h"

namespace tamo::wmf {
namespace {

// Also written to the .expect file, so the check listens for the same tone that is generated here.
constexpr double kToneHz = 440.0;
constexpr int kDurationMs = 10000;
constexpr int kAudioChunkMs = 100;
// Integer division gives 66 ms, slightly more than 15 frames a second. Ten seconds hold 10000 / 66
// = 151 whole frames.
constexpr int kFrameMs = 1000 / 15;
// Nothing here sets a size on the writer, so this has to be the size that tamo.prx gives its video
// stream.
constexpr int kVideoWidth = 320;
constexpr int kVideoHeight = 240;
constexpr WORD kScreenStream = 3;
constexpr DWORD kScreenChunkBytes = 3000;         // every 100 ms: 30 kB/s
constexpr DWORD kLargeScreenSampleBytes = 20000;  // larger than one data packet
const GUID kScreenMajor = {0xF5BC077A, 0xBBCA, 0x4CDB, {0x96, 0x1E, 0xE9, 0xBE, 0x0C, 0xBB, 0xE6, 0xA5}};
const GUID kYuy2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Builds on the source folder set at compile time, so the shipped profiles themselves are read,
// whatever the working directory is.
std::string ProfilePath(const std::string& name)
{
    return std::string(TAMO_SOURCE_DIR) + "/recorder/profiles/" + name;
}

// What the recorder does with a profile file: byte-order mark, then UTF-16 text.
std::wstring ReadProfileText(const std::string& path)
{
    // Binary mode keeps the bytes as they are; text mode would alter line ends in the middle of
    // UTF-16 units.
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as no bytes and ends here as well, so both cases give
    // an empty text, which LoadProfile then expects the manager to load and reports.
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE')
        return {};
    std::wstring text;
    // Starts behind the byte-order mark. The bound on i + 1 drops a single odd byte at the end
    // instead of reading past it.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // Low byte first: 3C 00 becomes 0x003C. The casts to uint8_t keep a byte such as 0xE9 from
        // being sign-extended and setting the upper bits.
        text +=
            static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    }
    return text;
}

// A failed load is recorded here but does not stop the test; the null pointer returned then does,
// at the caller's ASSERT_TRUE.
ui::ComPtr<IWMProfile> LoadProfile(const std::string& name)
{
    ui::ComPtr<IWMProfileManager> manager;
    EXPECT_EQ(CreateProfileManager(manager.ReleaseAndGetAddressOf()), S_OK);
    ui::ComPtr<IWMProfile> profile;
    EXPECT_EQ(manager->LoadProfileByData(ReadProfileText(ProfilePath(name)).c_str(),
                                         profile.ReleaseAndGetAddressOf()),
              S_OK);
    return profile;
}

// The first call only asks for the size, the second fills the buffer. The 16 extra bytes are zero
// and are not mentioned to GetMediaType, which is told the size it asked for.
std::vector<BYTE> MediaTypeBuffer(IWMMediaProps* props)
{
    DWORD size = 0;
    EXPECT_EQ(props->GetMediaType(nullptr, &size), S_OK);
    std::vector<BYTE> buffer(size + 16);
    EXPECT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &size), S_OK);
    return buffer;
}

// A view into the buffer, not a copy: it ends with the vector, and changes through it change the
// vector's bytes.
WM_MEDIA_TYPE* AsType(std::vector<BYTE>& buffer)
{
    return reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
}

// Puts the bytes in a buffer from the writer and leaves the sending to the callback, since samples
// go either to an input or directly to a stream. The result is that of the allocation if it
// failed, otherwise that of the callback. The local reference to the sample is dropped on return.
HRESULT WriteBytes(IWMWriter* writer, const std::vector<BYTE>& bytes,
                   const std::function<HRESULT(INSSBuffer*)>& write)
{
    ui::ComPtr<INSSBuffer> sample;
    HRESULT hr = writer->AllocateSample(static_cast<DWORD>(bytes.size()), sample.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    DWORD length = 0;
    sample->GetBufferAndLength(&data, &length);
    // Fits because the sample was allocated with exactly this many bytes.
    std::copy(bytes.begin(), bytes.end(), data);
    return write(sample.Get());
}

// Eight vertical colour bars moving 4 pixels to the left per frame; the
// check script computes the same picture.
void PatternRgb(int frame, int x, int* r, int* g, int* b)
{
    // Eight bars of 40 pixels fill the width of 320, so the picture wraps without a seam and
    // repeats after 80 frames. Bits 0, 1 and 2 of the bar number switch red, green and blue: at x
    // = 0, frame 10 gives 40 / 40 = 1, a red bar, and frame 30 gives 3, a yellow one.
    const int bar = ((x + 4 * frame) / 40) % 8;
    *r = bar & 1 ? 255 : 0;
    *g = bar & 2 ? 255 : 0;
    *b = bar & 4 ? 255 : 0;
}

// Builds one frame in YUY2, where two neighbouring pixels share four bytes: Y of the left, U, Y of
// the right, V.
std::vector<BYTE> Yuy2Frame(int frame)
{
    std::vector<BYTE> pixels(kVideoWidth * kVideoHeight * 2);
    // The clamp is needed even for plain colours: pure blue gives U = 128 + 0.5 * 255 = 255.5,
    // which rounds to 256 and would wrap to 0 in a byte.
    auto byte = [](double value) { return BYTE(std::clamp(std::lround(value), 0L, 255L)); };
    // Full-range weights, so white is 255 and black is 0, not 235 and 16.
    auto y = [&](int r, int g, int b) { return byte(0.299 * r + 0.587 * g + 0.114 * b); };
    auto u = [&](int r, int g, int b) { return byte(128 - 0.168736 * r - 0.331264 * g + 0.5 * b); };
    auto v = [&](int r, int g, int b) { return byte(128 + 0.5 * r - 0.418688 * g - 0.081312 * b); };
    std::vector<BYTE> row(kVideoWidth * 2);
    for (int x = 0; x < kVideoWidth; x += 2) {
        int r0, g0, b0, r1, g1, b1;
        PatternRgb(frame, x, &r0, &g0, &b0);
        PatternRgb(frame, x + 1, &r1, &g1, &b1);
        row[x * 2] = y(r0, g0, b0);
        // The shared colour comes from the left pixel alone. That loses nothing here: bars move by
        // 4 pixels and are 40 wide, so their edges fall on even x and never split a pair.
        row[x * 2 + 1] = u(r0, g0, b0);
        row[x * 2 + 2] = y(r1, g1, b1);
        row[x * 2 + 3] = v(r0, g0, b0);
    }
    // The bars are vertical, so one computed row serves for all lines.
    for (int line = 0; line < kVideoHeight; ++line)
        std::copy(row.begin(), row.end(), pixels.begin() + line * row.size());
    return pixels;
}

// Makes a sample with a little-endian header word and filler behind it; 0x8000 is stored as 00 80.
// The size must be at least 2 to hold the header.
std::vector<BYTE> ScreenSample(WORD header, DWORD sizeBytes, int seed)
{
    std::vector<BYTE> bytes(sizeBytes);
    bytes[0] = BYTE(header);
    bytes[1] = BYTE(header >> 8);
    // The cast wraps the value to a byte. The seed shifts the filler, so samples of different
    // times differ: with seed 100, byte 2 is 114.
    for (DWORD i = 2; i < sizeBytes; ++i)
        bytes[i] = BYTE(i * 7 + seed);
    return bytes;
}

// Has no state of its own; it only carries the profile's file name into the test.
class ProfileRecording : public ::testing::TestWithParam<const char*> {};

// Plays ten seconds in steps of one millisecond and counts the samples sent per stream. The counts
// go into the .expect file at the very end, after the asserts on the recording, so a run that
// stops early writes no expectations.
TEST_P(ProfileRecording, WritesTenSecondsOfEveryStream)
{
    const std::string name = GetParam();
    ui::ComPtr<IWMProfile> profile = LoadProfile(name);
    ASSERT_TRUE(profile);

    // Recognise the streams by major type, as the recorder does.
    DWORD streams = 0;
    ASSERT_EQ(profile->GetStreamCount(&streams), S_OK);
    // Minus one means not found. The index of a stream in the profile is used later as the
    // writer's input number.
    int audioInput = -1, videoInput = -1, screenInput = -1;
    DWORD sampleRate = 0;
    WORD samplesPerBlock = 0;
    DWORD pendingFrames = 0;
    for (DWORD i = 0; i < streams; ++i) {
        ui::ComPtr<IWMStreamConfig> config;
        ASSERT_EQ(profile->GetStream(i, config.ReleaseAndGetAddressOf()), S_OK);
        ui::ComPtr<IWMMediaProps> props;
        ASSERT_EQ(config->QueryInterface(__uuidof(IWMMediaProps),
                                         reinterpret_cast<void**>(props.ReleaseAndGetAddressOf())),
                  S_OK);
        std::vector<BYTE> type = MediaTypeBuffer(props.Get());
        if (AsType(type)->majortype == kScreenMajor) {
            screenInput = int(i);
            WORD number = 0;
            config->GetStreamNumber(&number);
            EXPECT_EQ(number, kScreenStream);
        } else if (AsType(type)->majortype == WMMEDIATYPE_Audio) {
            audioInput = int(i);
            const auto* wave = reinterpret_cast<WAVEFORMATEX*>(AsType(type)->pbFormat);
            sampleRate = wave->nSamplesPerSec;
            ASSERT_EQ(wave->wFormatTag, 0x11);  // IMA ADPCM, made from the PCM written here
            ASSERT_EQ(wave->cbSize, 2);
            // The block length in samples lies directly behind WAVEFORMATEX, which is why cbSize
            // is checked first. The copy avoids reading through a pointer that may not be aligned.
            std::memcpy(&samplesPerBlock, AsType(type)->pbFormat + sizeof(WAVEFORMATEX), 2);
        } else if (AsType(type)->majortype == WMMEDIATYPE_Video) {
            videoInput = int(i);
        }
    }
    ASSERT_EQ(audioInput, 0);
    // Only tamo.prx has a camera stream; for the other two the video parts below are skipped.
    ASSERT_EQ(videoInput, name == "tamo.prx" ? 1 : -1);
    ASSERT_GT(screenInput, 0);

    ui::ComPtr<IWMWriter> writer;
    ASSERT_EQ(CreateWriter(writer.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(writer->SetProfile(profile.Get()), S_OK);
    ui::ComPtr<IWMWriterFileSink> fileSink;
    ASSERT_EQ(CreateWriterFileSink(fileSink.ReleaseAndGetAddressOf()), S_OK);
    // Cuts off ".prx", so tamo.prx records to tamo.asf. Widening character by character is enough
    // for these ASCII names.
    const std::wstring base(name.begin(), name.end() - 4);
    ASSERT_EQ(fileSink->Open(test::OutputPath(base + L".asf").c_str()), S_OK);
    ui::ComPtr<IWMWriterFileSink3> fileSink3;
    ASSERT_EQ(fileSink->QueryInterface(__uuidof(IWMWriterFileSink3),
                                       reinterpret_cast<void**>(fileSink3.ReleaseAndGetAddressOf())),
              S_OK);
    // Requested before BeginWriting, so that indexing covers the recording from its first sample.
    ASSERT_EQ(fileSink3->SetAutoIndexing(TRUE), S_OK);
    ui::ComPtr<IWMWriterAdvanced> advanced;
    ASSERT_EQ(writer->QueryInterface(__uuidof(IWMWriterAdvanced),
                                     reinterpret_cast<void**>(advanced.ReleaseAndGetAddressOf())),
              S_OK);
    ASSERT_EQ(advanced->AddSink(fileSink.Get()), S_OK);
    ui::ComPtr<IWMHeaderInfo3> header;
    ASSERT_EQ(writer->QueryInterface(__uuidof(IWMHeaderInfo3),
                                     reinterpret_cast<void**>(header.ReleaseAndGetAddressOf())),
              S_OK);
    const DWORD version = 11;
    WORD index = 0;
    ASSERT_EQ(header->AddAttribute(0, L"Version", &index, WMT_TYPE_DWORD, 0,
                                   reinterpret_cast<const BYTE*>(&version), 4),
              S_OK);

    if (videoInput >= 0) {
        // Camera frames go in as YUY2, the first format that matches the capture pin.
        DWORD formats = 0;
        ASSERT_EQ(writer->GetInputFormatCount(videoInput, &formats), S_OK);
        ui::ComPtr<IWMInputMediaProps> yuy2;
        // Stops at the first match, and the assert below catches a writer that offers no YUY2.
        for (DWORD f = 0; f < formats && !yuy2; ++f) {
            ui::ComPtr<IWMInputMediaProps> format;
            ASSERT_EQ(writer->GetInputFormat(videoInput, f, format.ReleaseAndGetAddressOf()), S_OK);
            std::vector<BYTE> type = MediaTypeBuffer(format.Get());
            if (AsType(type)->subtype == kYuy2)
                yuy2 = format;
        }
        ASSERT_TRUE(yuy2);
        ASSERT_EQ(writer->SetInputProps(videoInput, yuy2.Get()), S_OK);
    }

    ASSERT_EQ(writer->BeginWriting(), S_OK);
    std::map<int, int> written;  // stream number -> samples
    int frame = 0;
    int screenSequence = 0;
    // One millisecond is the common step for events that fall on different grids: 100 ms for sound
    // and screen, 66 ms for video.
    for (int ms = 0; ms < kDurationMs; ms += 1) {
        // The writer counts in units of 100 ns, 10000 to the millisecond.
        const QWORD time = QWORD(ms) * 10000;
        if (ms % kAudioChunkMs == 0) {
            const DWORD samples = sampleRate * kAudioChunkMs / 1000;
            std::vector<BYTE> pcm(samples * 2);
            for (DWORD s = 0; s < samples; ++s) {
                // Counts from the start of the recording, not of the chunk, so the sine runs on
                // without a jump between chunks.
                const double t = (double(ms) * sampleRate / 1000 + s) / sampleRate;
                const auto value =
                    static_cast<int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * kToneHz * t)));
                pcm[s * 2] = BYTE(value);
                pcm[s * 2 + 1] = BYTE(value >> 8);
            }
            ASSERT_EQ(WriteBytes(writer.Get(), pcm,
                                 [&](INSSBuffer* b) {
                                     return writer->WriteSample(0, time, WM_SF_DISCONTINUITY, b);
                                 }),
                      S_OK);
            // Sound is stored in whole blocks: a sample that completes one is a packet.
            pendingFrames += samples;
            // Counts one packet per chunk however many blocks it completes. With blocks of 505 and
            // chunks of 800, the first leaves 295 over; the second reaches 1095, completes two
            // blocks, leaves 85 and still adds one packet.
            if (pendingFrames >= samplesPerBlock) {
                pendingFrames %= samplesPerBlock;
                ++written[1];
            }
        }
        // Frame n is due at n * 66 ms. The limit of 151 matters at the end: one more frame would
        // be due at 9966 ms, inside the loop, but would last beyond ten seconds.
        if (videoInput >= 0 && ms == frame * kFrameMs && frame < kDurationMs / kFrameMs) {
            ASSERT_EQ(WriteBytes(writer.Get(), Yuy2Frame(frame),
                                 [&](INSSBuffer* b) {
                                     return writer->WriteSample(videoInput, time, WM_SF_DISCONTINUITY, b);
                                 }),
                      S_OK);
            ++written[2];
            ++frame;
        }
        if (ms % 100 == 0) {
            // A board-event sample at time 0 with a clean point, then screen chunks,
            // every tenth a clean point, one of them larger than a data packet.
            const bool first = ms == 0;
            // Clean points fall at 0, 500, 1500 and so on up to 9500 ms.
            const bool clean = first || ms % 1000 == 500;
            const DWORD size = ms == 5000 ? kLargeScreenSampleBytes : (first ? 40 : kScreenChunkBytes);
            // The mask keeps the top two bits clear, which sets chunks apart from the first sample
            // with 0x8000 and from the keep-alives with 0xC000. The first sample uses up no
            // sequence number, so the chunks start at 0.
            const WORD headerWord = first ? 0x8000 : WORD(screenSequence++ & 0x3FFF);
            ASSERT_EQ(WriteBytes(writer.Get(), ScreenSample(headerWord, size, ms),
                                 [&](INSSBuffer* b) {
                                     // Goes to the stream by its number, past the inputs, with a
                                     // duration of 1 ms.
                                     return advanced->WriteStreamSample(kScreenStream, time, 0, 10000,
                                                                        clean ? WM_SF_CLEANPOINT : 0, b);
                                 }),
                      S_OK);
            ++written[kScreenStream];
        }
        // Falls halfway between two chunks, ten times in all, so stream 3 ends with 100 + 10 = 110
        // samples.
        if (ms % 1000 == 50) {
            // Keep-alives go through the ordinary input of the screen stream.
            ASSERT_EQ(WriteBytes(writer.Get(), {0x00, 0xC0},
                                 [&](INSSBuffer* b) { return writer->WriteSample(screenInput, time, 0, b); }),
                      S_OK);
            ++written[kScreenStream];
        }
    }
    ASSERT_EQ(writer->EndWriting(), S_OK);
    // Tested after EndWriting, which is what flushes an incomplete block; if the sound ended
    // exactly on a block there is no extra packet.
    if (pendingFrames > 0)
        ++written[1];  // the rest, in one block at the end
    EXPECT_EQ(writer->EndWriting(), E_UNEXPECTED) << "nothing left to end";
    ASSERT_EQ(advanced->RemoveSink(fileSink.Get()), S_OK);

    // What the check script expects of the file.
    std::FILE* expect = _wfopen(test::OutputPath(base + L".expect").c_str(), L"w");
    ASSERT_TRUE(expect);
    std::fprintf(expect, "tone_hz %g\nsample_rate %lu\n", kToneHz, static_cast<unsigned long>(sampleRate));
    if (videoInput >= 0)
        std::fprintf(expect, "video %d %d %d\n", kVideoWidth, kVideoHeight, kFrameMs);
    // The map is ordered, so the lines come out by rising stream number.
    for (const auto& [stream, count] : written)
        std::fprintf(expect, "stream %d %d\n", stream, count);
    std::fclose(expect);
}

INSTANTIATE_TEST_SUITE_P(ShippedProfiles, ProfileRecording,
                         ::testing::Values("tamo.prx", "tamo_na.prx", "tamo_nv.prx"), [](const auto& info) {
                             std::string n = info.param;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the dot of ".prx" has to go.
                             return n.substr(0, n.size() - 4);
                         });

}  // namespace
}  // namespace tamo::wmf

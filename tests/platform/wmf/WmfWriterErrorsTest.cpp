// What the recorder relies on when something is wrong: calls out of order,
// unusable profiles, paths and formats all fail with an HRESULT, and a
// writer never reports success for a file it could not write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ComPtr.h"
#include "platform/wmf/com/WmfApi.h"
#include "tests/support/TestOutput.h"

namespace tamo::wmf {
namespace {

// Profile shared by the tests below. The audio numbers have to agree with each other: 1 channel of
// 16 bits gives a block of 2 bytes, 8000 blocks a second give 16000 bytes, and those give a
// bitrate of 128000. Stream numbers run from 1 to 3, while GetStream and the writer's inputs count
// from 0, so stream 3 is index 2.
constexpr const wchar_t* kProfile =
    L"<profile name='two'>"
    L"<streamconfig majortype='{73647561-0000-0010-8000-00AA00389B71}' streamnumber='1' bitrate='128000' "
    L"bufferwindow='3000' inputname='Audio'>"
    L"<wmmediatype subtype='{00000001-0000-0010-8000-00AA00389B71}' bfixedsizesamples='1' lsamplesize='2'>"
    L"<waveformatex wFormatTag='1' nChannels='1' nSamplesPerSec='8000' nAvgBytesPerSec='16000' "
    L"nBlockAlign='2' "
    L"wBitsPerSample='16'/></wmmediatype></streamconfig>"
    L"<streamconfig majortype='{73646976-0000-0010-8000-00AA00389B71}' streamnumber='2' bitrate='500000'>"
    L"<wmmediatype subtype='{47504A4D-0000-0010-8000-00AA00389B71}'><videoinfoheader "
    L"avgtimeperframe='400000'>"
    L"<bitmapinfoheader biwidth='160' biheight='120' biplanes='1' bibitcount='24' bicompression='MJPG'/>"
    L"</videoinfoheader></wmmediatype></streamconfig>"
    L"<streamconfig majortype='{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}' streamnumber='3' bitrate='800' "
    L"bufferwindow='4000'><wmmediatype subtype='{260ACA2A-F780-4212-82B6-766263CE3BEF}'/></streamconfig>"
    L"</profile>";

// Hands back a null pointer when the text is refused. The failure code reaches the caller only
// through result, so a caller that passes none has to check the pointer.
ui::ComPtr<IWMProfile> Load(const wchar_t* text, HRESULT* result = nullptr)
{
    ui::ComPtr<IWMProfileManager> manager;
    EXPECT_EQ(CreateProfileManager(manager.ReleaseAndGetAddressOf()), S_OK);
    ui::ComPtr<IWMProfile> profile;
    const HRESULT hr = manager->LoadProfileByData(text, profile.ReleaseAndGetAddressOf());
    if (result)
        *result = hr;
    return profile;
}

// Asks an object for another of its interfaces. The ComPtr takes over the reference that
// QueryInterface adds, so the caller has nothing to release. A refusal is recorded as a test
// failure, and the function still returns because EXPECT does not leave it.
template <class T, class From>
ui::ComPtr<T> As(From* from)
{
    ui::ComPtr<T> to;
    EXPECT_EQ(from->QueryInterface(__uuidof(T), reinterpret_cast<void**>(to.ReleaseAndGetAddressOf())), S_OK);
    return to;
}

// Asks twice: the call without a buffer only reports the size, the second fills a buffer of that
// size. Returning the vector keeps its heap block, so a pbFormat that points into it stays valid.
// A copy of the vector would still carry the pbFormat of the original.
std::vector<BYTE> TypeOf(IWMMediaProps* props)
{
    DWORD size = 0;
    EXPECT_EQ(props->GetMediaType(nullptr, &size), S_OK);
    std::vector<BYTE> buffer(size);
    EXPECT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &size), S_OK);
    return buffer;
}

// Gives a pointer into the format block, so a change through it is a change to the media type
// itself. It is good only as long as the vector lives and is not resized.
BITMAPINFOHEADER* Bitmap(std::vector<BYTE>& type)
{
    // Two RECTs of 16 bytes, two DWORD rates and the 8-byte frame time: 32 + 8 + 8 = 48.
    constexpr size_t kBitmapOffset = 48;  // behind the VIDEOINFOHEADER's rectangles, rates and frame time
    return reinterpret_cast<BITMAPINFOHEADER*>(reinterpret_cast<WM_MEDIA_TYPE*>(type.data())->pbFormat +
                                               kBitmapOffset);
}

// References one test keeps for a recording. Writer and advanced are two interfaces of the same
// object; the sink is kept because RemoveSink has to be given the one that was added.
struct Recording {
    ui::ComPtr<IWMWriter> writer;
    ui::ComPtr<IWMWriterAdvanced> advanced;
    ui::ComPtr<IWMWriterFileSink> sink;
};

// Leaves a writer that is ready for BeginWriting but has not begun, so a test can still set
// attributes. The sink gets its file before it is added, since BeginWriting fails for a sink
// without one.
Recording NewRecording(const std::wstring& file)
{
    Recording r;
    EXPECT_EQ(CreateWriter(r.writer.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(r.writer->SetProfile(Load(kProfile).Get()), S_OK);
    r.advanced = As<IWMWriterAdvanced>(r.writer.Get());
    EXPECT_EQ(CreateWriterFileSink(r.sink.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(r.sink->Open(test::OutputPath(file).c_str()), S_OK);
    EXPECT_EQ(r.advanced->AddSink(r.sink.Get()), S_OK);
    return r;
}

// Sends 4 bytes straight to stream 3, addressed by stream number and not by input index. Times are
// in units of 100 ns, so the duration of 10000 is 1 ms. The bytes are not filled in, as callers
// look only at the returned HRESULT.
HRESULT WriteScreen(IWMWriterAdvanced* advanced, IWMWriter* writer, QWORD time)
{
    ui::ComPtr<INSSBuffer> sample;
    EXPECT_EQ(writer->AllocateSample(4, sample.ReleaseAndGetAddressOf()), S_OK);
    return advanced->WriteStreamSample(3, time, 0, 10000, 0, sample.Get());
}

TEST(WmfProfileManager, RefusesTextThatIsNoProfile)
{
    for (const wchar_t* text : {L"", L"<profile/>", L"<profile><streamconfig/></profile>", L"\x263A"}) {
        // Starts as success, so the check below passes only if the load really reported a failure.
        HRESULT hr = S_OK;
        EXPECT_FALSE(Load(text, &hr));
        EXPECT_TRUE(FAILED(hr));
    }
}

TEST(WmfProfile, AnswersStreamQueriesAndTakesAReconfiguredVideoSize)
{
    ui::ComPtr<IWMProfile> profile = Load(kProfile);
    ASSERT_TRUE(profile);
    DWORD count = 0;
    ASSERT_EQ(profile->GetStreamCount(&count), S_OK);
    ASSERT_EQ(count, 3u);
    ui::ComPtr<IWMStreamConfig> screen;
    // Index 2 is the stream with number 3, whose bitrate of 800 and window of 4000 are compared
    // below.
    ASSERT_EQ(profile->GetStream(2, screen.ReleaseAndGetAddressOf()), S_OK);
    DWORD bitrate = 0, window = 0;
    EXPECT_EQ(screen->GetBitrate(&bitrate), S_OK);
    EXPECT_EQ(screen->GetBufferWindow(&window), S_OK);
    EXPECT_EQ(bitrate, 800u);
    EXPECT_EQ(window, 4000u);
    ui::ComPtr<IWMStreamConfig> none;
    // With three streams the last index is 2, so 3 is the first one refused, although it is a
    // valid stream number.
    EXPECT_EQ(profile->GetStream(3, none.ReleaseAndGetAddressOf()), E_INVALIDARG);

    // The recorder sets the camera's size on the profile's video stream; the
    // writer's raw video formats follow it.
    ui::ComPtr<IWMStreamConfig> video;
    ASSERT_EQ(profile->GetStream(1, video.ReleaseAndGetAddressOf()), S_OK);
    ui::ComPtr<IWMMediaProps> props = As<IWMMediaProps>(video.Get());
    std::vector<BYTE> type = TypeOf(props.Get());
    // The profile text says 160x120; any other size will do here, as long as the formats checked
    // below could not have it by default.
    Bitmap(type)->biWidth = 640;
    Bitmap(type)->biHeight = 480;
    ASSERT_EQ(props->SetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(type.data())), S_OK);
    // Hands the edited stream back to the profile. This comes before SetProfile so that the writer
    // is given the new size.
    ASSERT_EQ(profile->ReconfigStream(video.Get()), S_OK);

    ui::ComPtr<IWMWriter> writer;
    ASSERT_EQ(CreateWriter(writer.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(writer->SetProfile(profile.Get()), S_OK);
    DWORD inputs = 0, formats = 0;
    ASSERT_EQ(writer->GetInputCount(&inputs), S_OK);
    EXPECT_EQ(inputs, 3u);
    ASSERT_EQ(writer->GetInputFormatCount(1, &formats), S_OK);
    // Without at least one format the loop below would check nothing and still pass.
    ASSERT_GT(formats, 0u);
    for (DWORD f = 0; f < formats; ++f) {
        ui::ComPtr<IWMInputMediaProps> format;
        ASSERT_EQ(writer->GetInputFormat(1, f, format.ReleaseAndGetAddressOf()), S_OK);
        std::vector<BYTE> raw = TypeOf(format.Get());
        EXPECT_EQ(Bitmap(raw)->biWidth, 640);
        EXPECT_EQ(Bitmap(raw)->biHeight, 480);
        // Another size is refused as the encoder filter expects.
        Bitmap(raw)->biWidth = 320;
        // The specific code matters, not just a failure, since the caller tells a refused format
        // from other errors by it.
        EXPECT_EQ(format->SetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(raw.data())),
                  NS_E_INVALID_INPUT_FORMAT);
    }
    ui::ComPtr<IWMInputMediaProps> audio;
    ASSERT_EQ(writer->GetInputFormat(0, 0, audio.ReleaseAndGetAddressOf()), S_OK);
    std::vector<BYTE> stereo = TypeOf(audio.Get());
    // Changes only the channel count of the mono format; sample rate and bit depth stay as
    // offered.
    reinterpret_cast<WAVEFORMATEX*>(reinterpret_cast<WM_MEDIA_TYPE*>(stereo.data())->pbFormat)->nChannels = 2;
    EXPECT_EQ(audio->SetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(stereo.data())),
              NS_E_INVALID_INPUT_FORMAT);
}

// Adds one precondition at a time, so each failing BeginWriting lacks just the thing its message
// names: first the profile, then the sink, then the sink's file.
TEST(WmfWriter, CallsOutOfOrderFail)
{
    ui::ComPtr<IWMWriter> writer;
    ASSERT_EQ(CreateWriter(writer.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_TRUE(FAILED(writer->BeginWriting())) << "no profile";
    ASSERT_EQ(writer->SetProfile(Load(kProfile).Get()), S_OK);
    EXPECT_TRUE(FAILED(writer->BeginWriting())) << "no sink";
    EXPECT_TRUE(FAILED(writer->EndWriting())) << "not writing";
    ui::ComPtr<INSSBuffer> sample;
    // Allocating works before writing has begun, so the failure of WriteSample below comes from
    // the writer's state and not from a missing buffer.
    ASSERT_EQ(writer->AllocateSample(4, sample.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_TRUE(FAILED(writer->WriteSample(0, 0, 0, sample.Get()))) << "not writing";

    ui::ComPtr<IWMWriterFileSink> unopened;
    ASSERT_EQ(CreateWriterFileSink(unopened.ReleaseAndGetAddressOf()), S_OK);
    ui::ComPtr<IWMWriterAdvanced> advanced = As<IWMWriterAdvanced>(writer.Get());
    // Adding a sink that has no file succeeds; the error only shows at BeginWriting.
    ASSERT_EQ(advanced->AddSink(unopened.Get()), S_OK);
    EXPECT_TRUE(FAILED(writer->BeginWriting())) << "sink without a file";
}

TEST(WmfFileSink, OpenFailsForAPathThatCannotBeCreated)
{
    ui::ComPtr<IWMWriterFileSink> sink;
    ASSERT_EQ(CreateWriterFileSink(sink.ReleaseAndGetAddressOf()), S_OK);
    // The folder is what does not exist, hence "path not found" and not "file not found".
    EXPECT_EQ(sink->Open(test::OutputPath(L"no such folder\\x.asf").c_str()),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(FAILED(sink->Open(L"")));
}

TEST(WmfWriter, OutputFilenameMakesANewFileAndNeverReplacesOne)
{
    const std::wstring path = test::OutputPath(L"named.asf");
    // Removes what an earlier run left behind, otherwise the first SetOutputFilename would already
    // meet an existing file.
    DeleteFileW(path.c_str());
    ui::ComPtr<IWMWriter> writer;
    ASSERT_EQ(CreateWriter(writer.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(writer->SetOutputFilename(nullptr), E_POINTER);
    ASSERT_EQ(writer->SetOutputFilename(path.c_str()), S_OK);
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "created at once";
    ui::ComPtr<IWMWriter> second;
    ASSERT_EQ(CreateWriter(second.ReleaseAndGetAddressOf()), S_OK);
    // The first writer is still alive and its file is there, so the second must fail instead of
    // truncating it.
    EXPECT_EQ(second->SetOutputFilename(path.c_str()), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
}

TEST(WmfWriter, AttributesAreCheckedAndOnlyTakenBeforeWriting)
{
    Recording r = NewRecording(L"attributes.asf");
    ui::ComPtr<IWMHeaderInfo3> header = As<IWMHeaderInfo3>(r.writer.Get());
    const DWORD version = 11;
    const BYTE* value = reinterpret_cast<const BYTE*>(&version);
    WORD index = 0;
    // Each of the refused calls here has one wrong argument; the same call with all of them right
    // succeeds further down.
    EXPECT_EQ(header->AddAttribute(1, L"Version", &index, WMT_TYPE_DWORD, 0, value, 4), E_INVALIDARG)
        << "stream";
    // A DWORD value has to come with a length of 4.
    EXPECT_EQ(header->AddAttribute(0, L"Version", &index, WMT_TYPE_DWORD, 0, value, 2), E_INVALIDARG)
        << "length";
    EXPECT_EQ(header->AddAttribute(0, L"", &index, WMT_TYPE_DWORD, 0, value, 4), E_INVALIDARG) << "name";
    // What the file's own properties give would contradict them as a copy.
    const QWORD tenSeconds = 100000000;
    // A BOOL is 4 bytes in Windows, so the length passed below is right and the refusal is about
    // the name.
    const BOOL yes = TRUE;
    EXPECT_EQ(
        header->SetAttribute(0, L"Duration", WMT_TYPE_QWORD, reinterpret_cast<const BYTE*>(&tenSeconds), 8),
        E_INVALIDARG);
    EXPECT_EQ(header->SetAttribute(0, L"Seekable", WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&yes), 4),
              E_INVALIDARG);
    EXPECT_EQ(header->SetAttribute(0, L"Broadcast", WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&yes), 4),
              E_INVALIDARG);
    EXPECT_EQ(header->AddAttribute(0, L"Version", &index, WMT_TYPE_DWORD, 0, value, 4), S_OK);
    ASSERT_EQ(r.writer->BeginWriting(), S_OK);
    // The arguments are valid, so the code is E_UNEXPECTED for the wrong moment and not
    // E_INVALIDARG.
    EXPECT_EQ(header->AddAttribute(0, L"Late", &index, WMT_TYPE_DWORD, 0, value, 4), E_UNEXPECTED);
    EXPECT_EQ(r.advanced->RemoveSink(r.sink.Get()), E_UNEXPECTED) << "while writing";
    EXPECT_EQ(r.writer->EndWriting(), S_OK);
    // The call that was refused during writing goes through once EndWriting has finished.
    EXPECT_EQ(r.advanced->RemoveSink(r.sink.Get()), S_OK);
}

TEST(WmfWriter, AFullDiskFailsBeginWritingAndTheWriterMayBeginAgain)
{
    // Linux's /dev/full refuses every write with "no space left".
    Recording r;
    // Set up by hand, because NewRecording would open an ordinary file in the output folder.
    ASSERT_EQ(CreateWriter(r.writer.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(r.writer->SetProfile(Load(kProfile).Get()), S_OK);
    r.advanced = As<IWMWriterAdvanced>(r.writer.Get());
    ASSERT_EQ(CreateWriterFileSink(r.sink.ReleaseAndGetAddressOf()), S_OK);
    // Wine maps drive Z: to the root of the Unix file system, which makes this /dev/full.
    ASSERT_EQ(r.sink->Open(L"Z:\\dev\\full"), S_OK);
    ASSERT_EQ(r.advanced->AddSink(r.sink.Get()), S_OK);
    EXPECT_EQ(r.writer->BeginWriting(), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    // A BeginWriting that failed leaves the writer not writing, so there is nothing to end.
    EXPECT_EQ(r.writer->EndWriting(), E_UNEXPECTED);

    // Writer, profile and sink object are all kept; only the sink's file changes. The sink is
    // taken off first and added again once it is open.
    ASSERT_EQ(r.advanced->RemoveSink(r.sink.Get()), S_OK);
    ASSERT_EQ(r.sink->Open(test::OutputPath(L"after_full.asf").c_str()), S_OK);
    ASSERT_EQ(r.advanced->AddSink(r.sink.Get()), S_OK);
    EXPECT_EQ(r.writer->BeginWriting(), S_OK);
    EXPECT_EQ(WriteScreen(r.advanced.Get(), r.writer.Get(), 0), S_OK);
    EXPECT_EQ(r.writer->EndWriting(), S_OK);
}

TEST(WmfWriter, BadSamplesFailWithoutSpoilingTheFile)
{
    Recording r = NewRecording(L"bad_samples.asf");
    ASSERT_EQ(r.writer->BeginWriting(), S_OK);
    ui::ComPtr<INSSBuffer> shortFrame;
    // Far too small for a picture: 160x120 pixels take 28800 bytes even at 12 bits each.
    ASSERT_EQ(r.writer->AllocateSample(100, shortFrame.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(r.writer->WriteSample(1, 0, 0, shortFrame.Get()), E_INVALIDARG)
        << "frame shorter than its format";
    EXPECT_EQ(r.writer->WriteSample(7, 0, 0, shortFrame.Get()), E_INVALIDARG) << "no such input";
    EXPECT_EQ(r.advanced->WriteStreamSample(9, 0, 0, 0, 0, shortFrame.Get()), E_INVALIDARG)
        << "no such stream";
    // In units of 100 ns this is more than fourteen thousand years.
    EXPECT_EQ(WriteScreen(r.advanced.Get(), r.writer.Get(), QWORD(1) << 62), E_INVALIDARG)
        << "time out of range";
    // A good sample after four refused ones shows that the writer is still usable, and EndWriting
    // must then succeed too.
    EXPECT_EQ(WriteScreen(r.advanced.Get(), r.writer.Get(), 10000), S_OK);
    EXPECT_EQ(r.writer->EndWriting(), S_OK);
    ui::ComPtr<INSSBuffer> huge;
    EXPECT_EQ(r.writer->AllocateSample(0xFFFFFFFF, huge.ReleaseAndGetAddressOf()), E_INVALIDARG);
}

}  // namespace
}  // namespace tamo::wmf

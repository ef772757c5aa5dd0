// The YUV-to-RGB filter: its media type negotiation called directly, then
// colorconvert.ax as registered (the CTest fixture before this program runs
// regsvr32 on it) in a graph from a YUY2 test source to an RGB test sink,
// its entry with the filter mapper and its version resource.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "YuvTestFilters.h"
#include "filters/colorconvert/CYuvToRgbFilter.h"
#include "filters/colorconvert/ColorConvertIds.h"
#include "filters/colorconvert/kernels/Yuy2Kernels.h"
#include "platform/ui/ComPtr.h"
#include "tests/support/TestOutput.h"

using namespace yuvtest;
using tamo::ui::ComPtr;

namespace {

// Gives a test its own COM initialisation; the aliases below only name groups of tests that share
// it. Negotiation tests build media types with VideoType and call the filter object directly,
// while graph tests push YUY2 frames through the registered filter and compare the result with
// Reference or with pixels on screen. Interface pointers are locals of the test body, so they are
// released before TearDown closes COM. Tests of the registration entry points stay off this
// fixture because they need a thread without COM.
class ComApartment : public ::testing::Test {
protected:
    // S_FALSE, for a thread already initialised, also passes and needs its CoUninitialize just the
    // same. A failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// Describes an uncompressed picture; a negative height means rows run top-down. A formatBytes of 0
// means a whole VIDEOINFOHEADER, and a smaller value gives a truncated block. FORMAT_VideoInfo2
// ignores formatBytes.
CMediaType VideoType(const GUID& subtype, const GUID& formatType, LONG width, LONG height,
                     ULONG formatBytes = 0)
{
    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&formatType);
    BITMAPINFOHEADER* bitmap = nullptr;
    if (formatType == FORMAT_VideoInfo2) {
        auto* header = reinterpret_cast<VIDEOINFOHEADER2*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
        *header = {};
        bitmap = &header->bmiHeader;
    } else {
        const ULONG length = formatBytes ? formatBytes : sizeof(VIDEOINFOHEADER);
        auto* block = type.AllocFormatBuffer(length);
        // AllocFormatBuffer does not clear its memory, and the fields not set below must read as
        // zero.
        std::fill(block, block + length, BYTE{0});
        // A 40-byte block cannot hold the bitmap header, so the pointer stays null and nothing is
        // written past the end.
        bitmap = length >= sizeof(VIDEOINFOHEADER) ? &reinterpret_cast<VIDEOINFOHEADER*>(block)->bmiHeader
                                                   : nullptr;
    }
    if (bitmap) {
        bitmap->biSize = sizeof(BITMAPINFOHEADER);
        bitmap->biWidth = width;
        bitmap->biHeight = height;
        // The 16 covers both YUY2 and UYVY.
        bitmap->biBitCount = subtype == MEDIASUBTYPE_RGB32 ? 32 : subtype == MEDIASUBTYPE_RGB24 ? 24 : 16;
    }
    return type;
}

// Creates the filter without the registry and returns it twice: as the reference that keeps it
// alive and, through object, as a plain pointer for calling its class methods. The plain pointer
// is valid only while a reference is held, which is why callers keep the result in a variable
// named hold.
ComPtr<IBaseFilter> NewFilter(CYuvToRgbFilter** object)
{
    HRESULT hr = S_OK;
    CUnknown* created = CYuvToRgbFilter::CreateInstance(nullptr, &hr);
    ComPtr<IBaseFilter> filter;
    // A new CUnknown starts with no references; this query adds the first.
    created->NonDelegatingQueryInterface(IID_IBaseFilter,
                                         reinterpret_cast<void**>(filter.ReleaseAndGetAddressOf()));
    *object = static_cast<CYuvToRgbFilter*>(created);
    return filter;
}

using FilterNegotiation = ComApartment;

// The error code is part of what is checked: E_INVALIDARG for a wrong or short format block,
// E_FAIL for a wrong subtype or size, E_POINTER for null.
TEST_F(FilterNegotiation, InputTypesOtherThanFullSizeYuy2VideoInfoAreRefused)
{
    CYuvToRgbFilter* filter = nullptr;
    const ComPtr<IBaseFilter> hold = NewFilter(&filter);
    struct Case {
        const char* what;
        CMediaType type;
        HRESULT expected;
    };
    // The sizes sit on edges. A 6-pixel row is 12 bytes, less than one 16-byte register. YUY2
    // keeps two pixels in four bytes, so a width of 175 would split a pair. 32768 x 32768 pixels
    // at four bytes each make 2^32, one more than a DWORD holds. The most negative LONG has no
    // positive counterpart, so negating it gives no row count.
    const Case cases[] = {
        {"camera size", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 176, 144), S_OK},
        {"top-down", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 176, -144), S_OK},
        {"rows the SIMD steps do not fill", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 6, 2), S_OK},
        {"VideoInfo2", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, 176, 144), E_INVALIDARG},
        {"format block too short", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 176, 144, 40),
         E_INVALIDARG},
        {"UYVY", VideoType(MEDIASUBTYPE_UYVY, FORMAT_VideoInfo, 176, 144), E_FAIL},
        {"odd width", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 175, 144), E_FAIL},
        {"no width", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 0, 144), E_FAIL},
        {"no height", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 176, 0), E_FAIL},
        {"larger than any frame", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 32768, 32768), E_FAIL},
        {"most negative height", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 176, LONG(0x80000000)),
         E_FAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter->CheckInputType(&c.type), c.expected) << c.what;
    EXPECT_EQ(filter->CheckInputType(nullptr), E_POINTER);
}

// Heights are compared without their sign, so 144 and -144 both fit an input of 144. A short or
// VideoInfo2 output format gives E_FAIL here, unlike the E_INVALIDARG of CheckInputType.
TEST_F(FilterNegotiation, OutputMustBeRgb32OfTheInputsSizeInEitherRowOrder)
{
    CYuvToRgbFilter* filter = nullptr;
    const ComPtr<IBaseFilter> hold = NewFilter(&filter);
    const CMediaType input = VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 176, 144);
    struct Case {
        const char* what;
        CMediaType in;
        CMediaType out;
        HRESULT expected;
    };
    const Case cases[] = {
        {"bottom-up", input, VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 176, 144), S_OK},
        {"top-down", input, VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 176, -144), S_OK},
        {"other width", input, VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 174, 144), E_FAIL},
        {"other height", input, VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 176, 142), E_FAIL},
        {"RGB24", input, VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 176, 144), E_FAIL},
        {"UYVY input", VideoType(MEDIASUBTYPE_UYVY, FORMAT_VideoInfo, 176, 144),
         VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 176, 144), E_FAIL},
        {"VideoInfo2 output", input, VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo2, 176, 144), E_FAIL},
        {"short output format", input, VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 176, 144, 40), E_FAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter->CheckTransform(&c.in, &c.out), c.expected) << c.what;
    // The output argument is valid, so the null input alone must cause E_POINTER.
    EXPECT_EQ(filter->CheckTransform(nullptr, &input), E_POINTER);
    // Nothing to derive an output from before the input connects.
    CMediaType offered;
    EXPECT_EQ(filter->GetMediaType(0, &offered), E_UNEXPECTED);
}

// Makes a full YUY2 frame of two bytes per pixel, 50688 bytes for 176x144. Bytes span 0 to 255,
// beyond the nominal video range, so the conversion must also cope with results outside what a
// colour byte holds. The generator is passed by reference, so successive frames differ.
Bytes RandomFrame(int width, int height, std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes frame(static_cast<std::size_t>(width) * height * 2);
    for (auto& b : frame)
        b = static_cast<std::uint8_t>(byte(random));
    return frame;
}

// Computes the image the sink should receive for one complete frame. RGB32 takes twice the bytes
// of YUY2, hence the doubled size.
Bytes Reference(const Bytes& frame, int width, RowOrder order)
{
    Bytes image(frame.size() * 2);
    const std::ptrdiff_t rowBytes = 2 * width;
    // The two kernels take different destinations: the flip version gets the start of the image,
    // the straight version its end. Swapping the pointers would send the writes outside the
    // buffer.
    if (order == RowOrder::BottomUp)
        colorconvert::Yuy2ToRgb32FlipReference(frame.data(), image.data(), frame.data() + frame.size(),
                                               rowBytes, rowBytes, colorconvert::kFlagBt709);
    else
        colorconvert::Yuy2ToRgb32StraightReference(frame.data(), image.data() + image.size(),
                                                   frame.data() + frame.size(), rowBytes, rowBytes,
                                                   colorconvert::kFlagBt709);
    return image;
}

// Returns a reference to the first pin of the wanted direction, or an empty pointer if there is
// none or the enumeration fails.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.ReleaseAndGetAddressOf());
    ComPtr<IPin> pin;
    // ReleaseAndGetAddressOf drops the pin from the previous round before the next one is stored.
    while (pins && pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION found;
        if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction)
            return pin;
    }
    return {};
}

// The heights of the output types offered once the input is connected.
std::vector<LONG> OfferedHeights(IPin* output, int width, int height)
{
    std::vector<LONG> heights;
    ComPtr<IEnumMediaTypes> types;
    output->EnumMediaTypes(types.ReleaseAndGetAddressOf());
    AM_MEDIA_TYPE* type = nullptr;
    while (types && types->Next(1, &type, nullptr) == S_OK) {
        EXPECT_EQ(type->subtype, MEDIASUBTYPE_RGB32);
        EXPECT_EQ(type->formattype, FORMAT_VideoInfo);
        // A format too short to read adds no height, so the caller's comparison of the list fails.
        if (type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const auto* header = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
            EXPECT_EQ(header->AvgTimePerFrame, kFrameTime);
            EXPECT_EQ(header->bmiHeader.biWidth, width);
            // The image size stays positive for either row order: 176 x 144 x 4 = 101376.
            EXPECT_EQ(header->bmiHeader.biSizeImage, static_cast<DWORD>(width * height * 4));
            heights.push_back(header->bmiHeader.biHeight);
        }
        // Next hands over ownership of the type; this frees both the structure and its format
        // block.
        DeleteMediaType(type);
    }
    return heights;
}

using FilterGraph = ComApartment;

TEST_F(FilterGraph, FramesReachTheSinkAsTheReferenceConversionWithTimesAndFlags)
{
    struct Case {
        RowOrder order;
        int width;
        int height;
    };
    // The 6x2 case takes rows shorter than a SIMD step through the whole graph.
    const Case cases[] = {
        {RowOrder::BottomUp, 176, 144}, {RowOrder::TopDown, 176, 144}, {RowOrder::BottomUp, 6, 2}};
    // A fixed seed makes a failing frame come back on the next run.
    std::mt19937 random(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.order == RowOrder::BottomUp ? "bottom-up " : "top-down ")
                                        << c.width << "x" << c.height);
        // The middle frame is short, as a damaged file gives it: it is dropped.
        std::vector<Bytes> frames = {RandomFrame(c.width, c.height, random),
                                     RandomFrame(c.width, c.height, random),
                                     RandomFrame(c.width, c.height, random)};
        // Two bytes, one pixel, are missing: 50686 instead of 50688 for the large size.
        frames[1].resize(frames[1].size() - 2);

        HRESULT hr = S_OK;
        // The object has no reference until the query below stores one in source. The same holds
        // for sinkObject, whose plain pointer is used after the run and relies on sink staying
        // alive.
        auto* sourceObject = new CYuy2Source(c.width, c.height, frames, &hr);
        ComPtr<IBaseFilter> source;
        sourceObject->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                  reinterpret_cast<void**>(source.ReleaseAndGetAddressOf()));
        auto* sinkObject = new CRgbSink(c.order, &hr);
        ComPtr<IBaseFilter> sink;
        sinkObject->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                reinterpret_cast<void**>(sink.ReleaseAndGetAddressOf()));
        ComPtr<IBaseFilter> filter;
        // Goes through the registry, so the registered module is what runs here, not the class
        // linked into this program.
        ASSERT_EQ(filter.CoCreateInstance(CLSID_YuvToRgbFilter, CLSCTX_INPROC_SERVER), S_OK)
            << "colorconvert.ax is not registered";

        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(graph.CoCreateInstance(CLSID_FilterGraph, CLSCTX_INPROC_SERVER), S_OK);
        ASSERT_EQ(graph->AddFilter(source.Get(), L"Source"), S_OK);
        ASSERT_EQ(graph->AddFilter(filter.Get(), YUVTORGB_GRAPH_NAME), S_OK);
        ASSERT_EQ(graph->AddFilter(sink.Get(), L"Sink"), S_OK);
        const ComPtr<IPin> filterOut = FirstPin(filter.Get(), PINDIR_OUTPUT);
        // The input must connect first, because the output types are derived from it.
        // ConnectDirect puts no other filter in between, and the null type leaves the choice to
        // the pins.
        ASSERT_EQ(graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                       FirstPin(filter.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        // Order counts: the bottom-up type is offered before the top-down one.
        EXPECT_EQ(OfferedHeights(filterOut.Get(), c.width, c.height),
                  (std::vector<LONG>{c.height, -c.height}));
        ASSERT_EQ(graph->ConnectDirect(filterOut.Get(), FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);

        // No clock: the sink draws each frame as it comes.
        graph.As<IMediaFilter>()->SetSyncSource(nullptr);
        // Run may return S_FALSE while the graph is still changing state, so a plain S_OK check
        // would be too strict.
        ASSERT_TRUE(SUCCEEDED(graph.As<IMediaControl>()->Run()));
        long code = 0;
        // A graph that hangs fails after ten seconds. The code is compared as well because the
        // wait also ends on an error or abort event.
        ASSERT_EQ(graph.As<IMediaEvent>(IID_IMediaEvent)->WaitForCompletion(10000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        // Stopping first means no more samples arrive while the results are read.
        graph.As<IMediaControl>()->Stop();

        const std::vector<RenderedSample> samples = sinkObject->Samples();
        ASSERT_EQ(samples.size(), 2u);
        // Maps a received sample to its source frame. Sample 1 is frame 2, so it must start at 2 *
        // kFrameTime and end at 3 * kFrameTime: the gap left by the dropped frame stays in the
        // times.
        const std::size_t sent[] = {0, 2};
        for (std::size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << sent[i]);
            const auto frame = static_cast<LONGLONG>(sent[i]);
            EXPECT_TRUE(samples[i].payload == Reference(frames[sent[i]], c.width, c.order));
            EXPECT_EQ(samples[i].start, frame * kFrameTime);
            EXPECT_EQ(samples[i].end, (frame + 1) * kFrameTime);
            EXPECT_EQ(samples[i].mediaStart, frame);
            EXPECT_TRUE(samples[i].syncPoint);
            // The first by the source's mark, the last for the frame dropped before it.
            EXPECT_TRUE(samples[i].discontinuity);
        }
        const CMediaType connected = sinkObject->ConnectedType();
        ASSERT_GE(connected.FormatLength(), sizeof(VIDEOINFOHEADER));
        // A positive height in the agreed type means bottom-up, so the type must tell the same row
        // order as the pixels.
        EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(connected.Format())->bmiHeader.biHeight > 0,
                  c.order == RowOrder::BottomUp);
    }
}

// The colour of the window's client pixel at (x, y), read back from the screen.
COLORREF ScreenPixel(HWND window, int x, int y)
{
    // The device context covers the client area, so x and y count from its corner. GetPixel gives
    // CLR_INVALID for a point it cannot read, which equals neither white nor black, so the caller
    // tries again.
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

// Checks orientation through a real renderer, which a byte comparison cannot do. It needs a
// desktop whose pixels can be read back.
TEST_F(FilterGraph, WinesVideoRendererShowsTheFrameTheRightWayUp)
{
    // Top half white, bottom half black, rows top-down as a camera gives them.
    constexpr int kWidth = 176;
    constexpr int kHeight = 144;
    Bytes frame;
    for (int y = 0; y < kHeight; ++y) {
        // 235 and 16 are white and black in video range; with neutral chroma of 128 they must come
        // out as exactly 255 and 0. Rows 0 to 71 are white.
        const std::uint8_t luma = y < kHeight / 2 ? 235 : 16;
        // One pass writes the four bytes of two pixels, so x moves by two.
        for (int x = 0; x < kWidth; x += 2)
            frame.insert(frame.end(), {luma, 128, luma, 128});
    }
    HRESULT hr = S_OK;
    auto* sourceObject = new CYuy2Source(kWidth, kHeight, {frame}, &hr);
    ComPtr<IBaseFilter> source;
    sourceObject->NonDelegatingQueryInterface(IID_IBaseFilter,
                                              reinterpret_cast<void**>(source.ReleaseAndGetAddressOf()));
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(filter.CoCreateInstance(CLSID_YuvToRgbFilter, CLSCTX_INPROC_SERVER), S_OK);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(graph.CoCreateInstance(CLSID_FilterGraph, CLSCTX_INPROC_SERVER), S_OK);
    ASSERT_EQ(graph->AddFilter(source.Get(), L"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(filter.Get(), YUVTORGB_GRAPH_NAME), S_OK);
    ASSERT_EQ(graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                   FirstPin(filter.Get(), PINDIR_INPUT).Get(), nullptr),
              S_OK);
    // The graph manager picks the system's renderer for what the filter offers.
    ASSERT_EQ(graph->Render(FirstPin(filter.Get(), PINDIR_OUTPUT).Get()), S_OK);
    const auto window = graph.As<IVideoWindow>(IID_IVideoWindow);
    ASSERT_TRUE(window);
    // The loop below finds the renderer's window by this caption, so no other window may carry it.
    const wchar_t kCaption[] = L"YUV to RGB on the system renderer";
    BSTR caption = SysAllocString(kCaption);
    window->put_Caption(caption);
    SysFreeString(caption);
    // This is the outer size; the extra 40 and 60 leave room for borders and the title bar.
    window->SetWindowPosition(0, 0, kWidth + 40, kHeight + 60);

    // After the one frame the window keeps showing it until the graph stops.
    ASSERT_TRUE(SUCCEEDED(graph.As<IMediaControl>()->Run()));
    long code = 0;
    ASSERT_EQ(graph.As<IMediaEvent>(IID_IMediaEvent)->WaitForCompletion(5000, &code), S_OK);
    HWND video = nullptr;
    COLORREF top = 0;
    COLORREF bottom = 0;
    // The window may be drawn after completion is signalled, so it is polled for up to about five
    // seconds. The last colours read are kept, and a failure reports what was really on screen.
    for (int attempt = 0; attempt < 50; ++attempt) {
        video = FindWindowW(nullptr, kCaption);
        if (video) {
            RECT client;
            GetClientRect(video, &client);
            // Points are fractions of the client area because its size depends on the window
            // borders. With a height of 144 they fall on rows 18 and 126, well away from the edge
            // between the halves.
            top = ScreenPixel(video, client.right / 4, client.bottom / 8);
            bottom = ScreenPixel(video, client.right / 4, client.bottom * 7 / 8);
            if (top == RGB(255, 255, 255) && bottom == RGB(0, 0, 0))
                break;
        }
        Sleep(100);
    }
    // Saved before the graph stops and before the checks, so a failing run leaves a picture too.
    if (video)
        tamo::test::SaveWindowPng(video, tamo::test::OutputPath(L"system-renderer.png"));
    graph.As<IMediaControl>()->Stop();
    ASSERT_NE(video, nullptr) << "no video window";
    EXPECT_EQ(top, RGB(255, 255, 255)) << "the top of the picture is white";
    EXPECT_EQ(bottom, RGB(0, 0, 0)) << "the bottom is black";
}

using FilterRegistration = ComApartment;

// Reads a string property and gives an empty string when it is absent or of another type.
std::wstring ReadText(IPropertyBag* bag, const wchar_t* name)
{
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR)
        text = value.bstrVal;
    // Frees the BSTR, which is possible here because text already holds a copy.
    VariantClear(&value);
    return text;
}

// The merit is the second DWORD of the mapper's filter record.
DWORD ReadMerit(IPropertyBag* bag)
{
    VARIANT value;
    VariantInit(&value);
    // Zero stands for an unreadable record. It differs from the expected merit, so a failed read
    // cannot pass the test.
    DWORD merit = 0;
    // The second DWORD is bytes 4 to 7, so the array needs at least eight.
    if (SUCCEEDED(bag->Read(L"FilterData", &value, nullptr)) && value.vt == (VT_ARRAY | VT_UI1) &&
        value.parray->rgsabound[0].cElements >= 8) {
        const auto* bytes = static_cast<const BYTE*>(value.parray->pvData);
        // Little-endian: 00 00 20 00 gives 0x00200000. The top byte is widened before its shift
        // because a value of 0x80 or more would overflow a signed int.
        merit = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<DWORD>(bytes[7]) << 24;
    }
    VariantClear(&value);
    return merit;
}

TEST_F(FilterRegistration, TheMapperListsTheFilterByNameAndMerit)
{
    ComPtr<ICreateDevEnum> devices;
    ASSERT_EQ(devices.CoCreateInstance(CLSID_SystemDeviceEnum, CLSCTX_INPROC_SERVER), S_OK);
    ComPtr<IEnumMoniker> monikers;
    // An empty category returns S_FALSE and no enumerator, so only S_OK makes the loop below
    // possible.
    ASSERT_EQ(
        devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.ReleaseAndGetAddressOf(), 0),
        S_OK);
    wchar_t classText[64];
    StringFromGUID2(CLSID_YuvToRgbFilter, classText, 64);
    ComPtr<IMoniker> moniker;
    int found = 0;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                               reinterpret_cast<void**>(bag.ReleaseAndGetAddressOf()));
        // GUID text may be stored in either case, so the comparison ignores it. Entries without a
        // property bag are passed over.
        if (!bag || _wcsicmp(ReadText(bag.Get(), L"CLSID").c_str(), classText) != 0)
            continue;
        ++found;
        EXPECT_EQ(ReadText(bag.Get(), L"FriendlyName"), YUVTORGB_FILTER_NAME);
        // With this merit the graph manager does not choose the filter by itself, which is why the
        // graph tests add it explicitly.
        EXPECT_EQ(ReadMerit(bag.Get()), static_cast<DWORD>(MERIT_DO_NOT_USE));
    }
    // A duplicate entry fails as well as a missing one.
    EXPECT_EQ(found, 1);
}

// Registration entry points called as an installer or a plain loader calls
// them: in a process and on a thread without COM (no test fixture here
// initialises it, so no apartment is left to join implicitly).
TEST(FilterRegistrationEntries, WorkOnAThreadWithoutCom)
{
    // Each start value is the opposite of, or different from, the expected result, so a module
    // that does not load makes the checks fail instead of pass unnoticed.
    HRESULT unregistered = E_UNEXPECTED;
    HRESULT createdAfterUnregistering = E_UNEXPECTED;
    HRESULT registered = E_UNEXPECTED;
    HRESULT createdAfterRegistering = E_UNEXPECTED;
    bool listedAfterUnregistering = true;
    bool listedAfterRegistering = false;
    // The filter's entry in the DirectShow filter category, which an
    // uninstaller relies on the entry point to remove.
    const auto listed = [] {
        HKEY key = nullptr;
        // The GUID is that of the filter category, and the filter's own key is named by its
        // display name.
        const LSTATUS status =
            RegOpenKeyExW(HKEY_CLASSES_ROOT,
                          L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" YUVTORGB_FILTER_NAME,
                          0, KEY_READ, &key);
        if (key)
            RegCloseKey(key);
        return status == ERROR_SUCCESS;
    };
    // A new thread starts outside any apartment. The join ends it before the results are read, so
    // the shared variables need no lock.
    std::thread([&] {
        HMODULE module = LoadLibraryW(COLORCONVERT_REGISTERED_PATH);
        if (!module)
            return;
        using Entry = HRESULT(STDAPICALLTYPE*)();
        const auto call = [module](const char* name) {
            auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
            // A missing export yields E_NOTIMPL, which the S_OK checks reject.
            return entry ? entry() : E_NOTIMPL;
        };
        // COM is open only for the length of this call, so the next entry point again runs without
        // it. The filter is released before CoUninitialize, as an interface must not outlive COM
        // on its thread.
        const auto create = [] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            ComPtr<IBaseFilter> filter;
            const HRESULT hr = filter.CoCreateInstance(CLSID_YuvToRgbFilter, CLSCTX_INPROC_SERVER);
            filter.Reset();
            CoUninitialize();
            return hr;
        };
        // Unregistering comes first and registering last, so the filter is left registered for the
        // other tests that create it by class ID.
        unregistered = call("DllUnregisterServer");
        createdAfterUnregistering = create();
        listedAfterUnregistering = listed();
        registered = call("DllRegisterServer");
        createdAfterRegistering = create();
        listedAfterRegistering = listed();
        FreeLibrary(module);
    }).join();
    EXPECT_EQ(unregistered, S_OK);
    EXPECT_EQ(createdAfterUnregistering, REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(listedAfterUnregistering) << "the category entry is removed with the class";
    EXPECT_EQ(registered, S_OK);
    EXPECT_EQ(createdAfterRegistering, S_OK);
    EXPECT_TRUE(listedAfterRegistering);
}

std::wstring VersionText(const std::vector<BYTE>& block, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    // The key is a language and code page in hex: 0409 for US English and 04b0 for Unicode. Texts
    // stored under another pair are not found and read as empty.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0)
        return {};
    return static_cast<const wchar_t*>(value);
}

TEST(FilterVersion, TheVersionResourceReadsBackThroughTheSystem)
{
    const wchar_t* path = COLORCONVERT_PATH;
    DWORD handle = 0;
    // Zero means no readable version resource; the test then stops before asking for the data.
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block holds the numeric versions. The pointer leads into block, so it needs no
    // freeing but must not outlive it.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first, so (0, 1) is 1.0 and (11, 0) is 0.11, together 1.0.0.11.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(11, 0));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(1, 0));

    // The texts are stored apart from the numbers above, so a version change has to be made in
    // both.
    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        {L"FileVersion", L"1.0.0.11"},
        {L"ProductVersion", L"1.0.0.1"},
        {L"FileDescription", L"YUV to RGB Conversion DX Filter"},
        {L"CompanyName", L"Dunvrelco"},
        {L"InternalName", L"colorconvert.ax"},
        {L"OriginalFilename", L"colorconvert.ax"},
        {L"OLESelfRegister", L"AM20"},
        {L"ActiveMovie", L"Filter dll"},
    };
    for (const auto& [name, expected] : texts)
        EXPECT_EQ(VersionText(block, name), expected) << name;
}

}  // namespace

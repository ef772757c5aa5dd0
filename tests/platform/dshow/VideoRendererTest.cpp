// The video renderer base classes under Wine's filter graph manager, driven
// through the program's GDI preview renderer: the test camera's frames drawn
// into its window from its own DIB section allocator, and the window and
// video controlled through IVideoWindow and IBasicVideo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "GraphSupport.h"
#include "recorder/preview/CGdiVideoRenderer.h"
#include "tests/fixtures/capture/RegisterTestSources.h"
#include "tests/fixtures/capture/TestSourceIds.h"

namespace {

using namespace dshowtest;
using namespace testsources;
using morvu::CGdiVideoRenderer;

// Dispatches this thread's messages, then waits.
void PumpFor(DWORD ms)
{
    // PeekMessage returns at once when the queue is empty, so only messages already waiting are
    // handled before the sleep. The renderer's window belongs to this thread, and its posted
    // messages and paints are dispatched only when the thread pumps.
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
    Sleep(ms);
}

// Each test gets a fresh graph holding the camera and the renderer, both added but not connected.
// Tests that need a media type call Connect() themselves, so the others can examine the renderer
// in its unconnected state.
class VideoRenderer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // SUCCEEDED rather than S_OK, because CoInitializeEx answers S_FALSE when COM is already
        // initialised on this thread.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(RegisterTestSources(TAMO_FIXTURES_DIR), S_OK);
    }
    static void TearDownTestSuite() { CoUninitialize(); }

    void SetUp() override
    {
        HRESULT hr = S_OK;
        // The filter is created on the test thread, which RendererWindow() relies on when it
        // searches this thread's windows.
        renderer = ComPtr<IBaseFilter>(CGdiVideoRenderer::Create(nullptr, &hr));
        ASSERT_EQ(hr, S_OK);
        camera = BindDevice(CLSID_VideoInputDeviceCategory, kCameraName);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use camera and
        // renderer without checking them again.
        ASSERT_TRUE(camera);
        ASSERT_EQ(graph.Add(camera.Get(), L"Video Capture"), S_OK);
        ASSERT_EQ(graph.Add(renderer.Get(), CGdiVideoRenderer::kFilterName), S_OK);
    }

    HRESULT Connect()
    {
        // The pins returned by FindPin are temporaries that live until the end of the full
        // expression, so the raw pointers stay valid for the whole Connect call.
        return graph.builder->Connect(FindPin(camera.Get(), PINDIR_OUTPUT).Get(),
                                      FindPin(renderer.Get(), PINDIR_INPUT).Get());
    }

    // Pumps the window's messages until `frames` are drawn or 3 s pass.
    int WaitForFrames(int frames)
    {
        auto quality = renderer.As<IQualProp>(IID_IQualProp);
        int drawn = 0;
        // 300 rounds of 10 ms make the 3 s limit; time spent dispatching comes on top. The result
        // is the last count read, which may be above `frames`, or below it after a timeout, so
        // callers compare with "at least".
        for (int i = 0; i < 300 && drawn < frames; ++i) {
            PumpFor(10);
            quality->get_FramesDrawn(&drawn);
        }
        return drawn;
    }

    // The windows the renderer has announced to the graph since the last call.
    std::vector<HWND> AnnouncedWindows()
    {
        std::vector<HWND> windows;
        long code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        // A timeout of 0 makes GetEvent fail at once when the queue is empty, which ends the loop.
        // Events of other kinds are taken off and dropped too, so a test cannot look for them
        // afterwards.
        while (graph.events->GetEvent(&code, &first, &second, 0) == S_OK) {
            if (code == EC_NOTIFY_WINDOW)
                windows.push_back(reinterpret_cast<HWND>(first));
            // Some event codes carry strings or references in their parameters, so every event
            // fetched is given back, after its values have been read.
            graph.events->FreeEventParams(code, first, second);
        }
        return windows;
    }

    // Members are destroyed in reverse order, so the test's own references to the camera and the
    // renderer are released before the graph support object goes.
    Graph graph;
    ComPtr<IBaseFilter> renderer;
    ComPtr<IBaseFilter> camera;
};

// Callback for EnumThreadWindows: TRUE goes on to the next window, FALSE ends the search. The
// first window of the renderer's class is stored through `found`, which carries the address of the
// caller's HWND.
BOOL CALLBACK KeepRendererWindow(HWND window, LPARAM found)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (lstrcmpW(name, morvu::CVideoText::kWindowClass) != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The renderer's own window, made on this thread when the filter was.
HWND RendererWindow()
{
    // Stays null when no window matches, which the tests check before using it. The enumeration
    // finishes before the call returns, so passing the address of a local is fine.
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), KeepRendererWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The window's pixels as the screen shows them, top-down BGRA.
std::vector<DWORD> GrabWindow(HWND window, LONG* width, LONG* height)
{
    RECT rect = {};
    // This is the outer rectangle in screen coordinates, including any frame. The size matches the
    // video only if the window has no border.
    GetWindowRect(window, &rect);
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    BITMAPINFO info = {};
    // The negative height puts the top row first in memory. At 32 bits a pixel the rows need no
    // padding, so pixel (x, y) is at y * width + x.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), *width, -*height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The source is the screen and not the window's own device context, so the copy holds what is
    // really displayed there, including anything lying over the window.
    BitBlt(memory, 0, 0, *width, *height, screen, rect.left, rect.top, SRCCOPY);
    // GDI may batch its drawing; the flush makes sure the blit has reached the section before its
    // memory is read directly.
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    // The pixels are copied out here because `bits` points into the bitmap's memory, which goes
    // with DeleteObject below.
    std::vector<DWORD> copy(pixels, pixels + static_cast<size_t>(*width) * *height);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return copy;
}

void SaveScreenshot(const std::vector<DWORD>& pixels, LONG width, LONG height, const char* name)
{
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {sizeof info, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    file.bfType = 0x4d42;
    // The pixels follow the two headers directly, with no palette between them: 14 + 40 = 54
    // bytes. A 200 by 150 picture has 30,000 pixels, so bfSize is 54 + 120,000 = 120,054.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size() * sizeof(DWORD));
    const std::string path = std::string(TAMO_TEST_OUTPUT) + "/" + name;
    // A file that cannot be opened is skipped without failing the test; the picture is only an aid
    // for whoever looks at the results.
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info, sizeof info, 1, out);
        std::fwrite(pixels.data(), sizeof(DWORD), pixels.size(), out);
        std::fclose(out);
    }
}

TEST_F(VideoRenderer, CameraFramesAreDrawnIntoTheWindowFromItsOwnImageAllocator)
{
    ASSERT_EQ(Connect(), S_OK);
    HWND window = RendererWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(AnnouncedWindows(), std::vector<HWND>{window})
        << "the new video size announces the window once";

    // The camera's samples are the renderer's DIB sections.
    ComPtr<IMemInputPin> input = FindPin(renderer.Get(), PINDIR_INPUT).As<IMemInputPin>();
    ComPtr<IMemAllocator> own;
    ASSERT_EQ(input->GetAllocator(own.ReleaseAndGetAddressOf()), S_OK);
    ALLOCATOR_PROPERTIES properties = {};
    ASSERT_EQ(own->GetProperties(&properties), S_OK);
    // Three bytes a pixel with no row padding. DIB rows are rounded up to four bytes, so this
    // equality needs a camera width whose triple is a multiple of four.
    EXPECT_EQ(properties.cbBuffer, kCameraSizes[0].width * kCameraSizes[0].height * 3);

    // Run may answer S_FALSE while filters are still changing state, so any success code is
    // accepted.
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_GE(WaitForFrames(5), 5);
    EXPECT_TRUE(IsWindowVisible(window)) << "auto-show puts the window up when the graph starts";

    // Below the running square, a row crosses all eight colour bars. Under
    // load the window may show on the screen a little after the frames are
    // counted, so the screen is read again until it does or 3 s pass.
    const DWORD bars[] = {0xffffffu, 0x00ffffu, 0xffff00u, 0x00ff00u,
                          0xff00ffu, 0x0000ffu, 0xff0000u, 0x000000u};
    LONG width = 0;
    LONG height = 0;
    std::vector<DWORD> pixels;
    std::set<DWORD> colours;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The first look is immediate and the 99 later ones each wait 30 ms first, which gives the
        // limit of about 3 s.
        if (attempt > 0)
            PumpFor(30);
        pixels = GrabWindow(window, &width, &height);
        ASSERT_EQ(width, kCameraSizes[0].width);
        ASSERT_EQ(height, kCameraSizes[0].height);
        // Emptied for each attempt, so that all eight bars must be seen in one and the same grab.
        colours.clear();
        // The row is counted from the top: in a picture 240 high it is row 180. The mask drops the
        // fourth byte, which is not part of the colour, before the exact comparison with 0xRRGGBB
        // values.
        for (LONG x = 0; x < width; ++x)
            colours.insert(pixels[static_cast<size_t>(height * 3 / 4) * width + x] & 0xffffff);
        if (std::all_of(std::begin(bars), std::end(bars), [&](DWORD bar) { return colours.count(bar) == 1; }))
            break;
    }
    // Saved before the colours are checked, so a failing run leaves its last grab behind as well.
    SaveScreenshot(pixels, width, height, "dshow-video-renderer.bmp");
    ASSERT_TRUE(SUCCEEDED(graph.control->Stop()));
    for (DWORD bar : bars)
        EXPECT_EQ(colours.count(bar), 1u) << std::hex << bar;
}

// Any process on the desktop may send the window a WM_NCCREATE whose
// CREATESTRUCT carries a pointer of its choosing; the window must go on
// handing its messages to its own renderer. Closing it by hand hides it and
// tells the graph the user ended it.
TEST_F(VideoRenderer, WindowKeepsItsRendererAfterACreationMessageFromOutside)
{
    const HWND window = RendererWindow();
    ASSERT_TRUE(window);
    AnnouncedWindows();
    const struct {
        const char* what;
        void* createParam;
    } intrusions[] = {
        {"a pointer nothing owns", reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1234))},
        {"no object at all", nullptr},
    };
    for (const auto& intrusion : intrusions) {
        SCOPED_TRACE(intrusion.what);
        // WM_CLOSE hid the window in the previous round, so it is shown again; otherwise the
        // visibility check below would prove nothing. SW_SHOWNA shows it without activating it.
        ShowWindow(window, SW_SHOWNA);
        CREATESTRUCTW create = {};
        create.lpCreateParams = intrusion.createParam;
        create.lpszClass = morvu::CVideoText::kWindowClass;
        create.style = WS_POPUP;
        // Sending to a window of the same thread calls its window procedure directly, so both
        // messages have been fully handled before the checks begin.
        SendMessageW(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create));
        SendMessageW(window, WM_CLOSE, 0, 0);
        // The default handling of WM_CLOSE destroys a window, so its survival shows that the
        // renderer handled the message itself.
        ASSERT_TRUE(IsWindow(window)) << "the graph decides when its window goes";
        EXPECT_FALSE(IsWindowVisible(window));
        long code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        bool userAbort = false;
        // The queue is drained to the end instead of stopping at the first match, so no abort
        // event of this round can satisfy the next one.
        while (graph.events->GetEvent(&code, &first, &second, 0) == S_OK) {
            userAbort = userAbort || code == EC_USERABORT;
            graph.events->FreeEventParams(code, first, second);
        }
        EXPECT_TRUE(userAbort);
    }
}

TEST_F(VideoRenderer, RefusesTypesItCannotDraw)
{
    CMediaType wave;
    wave.SetType(&MEDIATYPE_Audio);
    wave.SetFormatType(&FORMAT_WaveFormatEx);

    // Subtype and format type are ones the renderer accepts; only the block, one byte too short,
    // gives a reason for refusal.
    CMediaType shortBlock;
    shortBlock.SetType(&MEDIATYPE_Video);
    shortBlock.SetSubtype(&MEDIASUBTYPE_RGB24);
    shortBlock.SetFormatType(&FORMAT_VideoInfo);
    shortBlock.AllocFormatBuffer(sizeof(VIDEOINFOHEADER) - 1);

    // Builds an uncompressed video type 120 lines high. The block is zeroed first because a newly
    // allocated one has undefined contents.
    auto video = [](const GUID& subtype, WORD bits, LONG width, const GUID& formatType) {
        CMediaType type;
        type.SetType(&MEDIATYPE_Video);
        type.SetSubtype(&subtype);
        type.SetFormatType(&formatType);
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        ZeroMemory(info, sizeof *info);
        info->bmiHeader = {sizeof(BITMAPINFOHEADER), width, 120, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
        return type;
    };
    const struct {
        const char* what;
        CMediaType type;
        bool accepted;
    } cases[] = {
        {"audio", std::move(wave), false},
        {"format block shorter than a VIDEOINFOHEADER", std::move(shortBlock), false},
        {"other format type", video(MEDIASUBTYPE_RGB24, 24, 160, FORMAT_VideoInfo2), false},
        {"YUY2", video(MEDIASUBTYPE_YUY2, 16, 160, FORMAT_VideoInfo), false},
        {"bit count not the subtype's", video(MEDIASUBTYPE_RGB32, 24, 160, FORMAT_VideoInfo), false},
        {"absurd width", video(MEDIASUBTYPE_RGB32, 32, 0x7fffffff, FORMAT_VideoInfo), false},
        {"RGB24", video(MEDIASUBTYPE_RGB24, 24, 160, FORMAT_VideoInfo), true},
        {"RGB32", video(MEDIASUBTYPE_RGB32, 32, 160, FORMAT_VideoInfo), true},
    };
    ComPtr<IPin> input = FindPin(renderer.Get(), PINDIR_INPUT);
    for (const auto& check : cases) {
        SCOPED_TRACE(check.what);
        // QueryAccept refuses with S_FALSE, which is a success code, so the answer is compared
        // with S_OK and not tested with SUCCEEDED.
        EXPECT_EQ(input->QueryAccept(&check.type) == S_OK, check.accepted);
    }
}

TEST_F(VideoRenderer, WindowAndVideoAreControlledThroughTheirInterfaces)
{
    auto window = renderer.As<IVideoWindow>(IID_IVideoWindow);
    auto basic = renderer.As<IBasicVideo>(IID_IBasicVideo);
    ASSERT_TRUE(window);
    ASSERT_TRUE(basic);
    long width = 0;
    // Both interfaces can be obtained before connection, but calls that depend on the video answer
    // VFW_E_NOT_CONNECTED until then.
    EXPECT_EQ(basic->get_VideoWidth(&width), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(window->put_Visible(OATRUE), VFW_E_NOT_CONNECTED);

    ASSERT_EQ(Connect(), S_OK);
    long height = 0;
    ASSERT_EQ(basic->GetVideoSize(&width, &height), S_OK);
    EXPECT_EQ(width, kCameraSizes[0].width);
    EXPECT_EQ(height, kCameraSizes[0].height);
    REFTIME frameSeconds = 0;
    EXPECT_EQ(basic->get_AvgTimePerFrame(&frameSeconds), S_OK);
    // The format counts frame time in units of 100 ns, so 0.1 s corresponds to 1,000,000 units, or
    // ten frames a second.
    EXPECT_DOUBLE_EQ(frameSeconds, 0.1);

    EXPECT_EQ(window->SetWindowPosition(40, 30, 200, 150), S_OK);
    long left = 0, top = 0, windowWidth = 0, windowHeight = 0;
    EXPECT_EQ(window->GetWindowPosition(&left, &top, &windowWidth, &windowHeight), S_OK);
    EXPECT_EQ(left, 40);
    EXPECT_EQ(top, 30);
    EXPECT_EQ(windowWidth, 200);
    EXPECT_EQ(windowHeight, 150);
    BSTR caption = SysAllocString(L"Camera");
    EXPECT_EQ(window->put_Caption(caption), S_OK);
    // The caller keeps ownership of the string it passes in, and also owns the one get_Caption
    // returns, so each is freed here.
    SysFreeString(caption);
    caption = nullptr;
    EXPECT_EQ(window->get_Caption(&caption), S_OK);
    EXPECT_STREQ(caption, L"Camera");
    SysFreeString(caption);
    long visible = OATRUE;
    EXPECT_EQ(window->put_Visible(OATRUE), S_OK);
    EXPECT_EQ(window->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OATRUE);
    EXPECT_EQ(window->HideCursor(OATRUE), S_OK);
    long hidden = OAFALSE;
    EXPECT_EQ(window->IsCursorHidden(&hidden), S_OK);
    EXPECT_EQ(hidden, OATRUE);

    // Rectangles: the defaults are the whole video; a bad one is refused and changes nothing.
    EXPECT_EQ(basic->IsUsingDefaultSource(), S_OK);
    // One column wider than the video is refused, and so is an empty destination below; the source
    // must still be the default afterwards.
    EXPECT_EQ(basic->SetSourcePosition(0, 0, width + 1, height), E_INVALIDARG);
    EXPECT_EQ(basic->SetDestinationPosition(0, 0, 0, 10), E_INVALIDARG);
    EXPECT_EQ(basic->IsUsingDefaultSource(), S_OK);
    EXPECT_EQ(basic->SetSourcePosition(10, 20, 100, 80), S_OK);
    EXPECT_EQ(basic->IsUsingDefaultSource(), S_FALSE);
    long sourceLeft = 0;
    EXPECT_EQ(basic->get_SourceLeft(&sourceLeft), S_OK);
    EXPECT_EQ(sourceLeft, 10);
    EXPECT_EQ(basic->put_DestinationWidth(100), S_OK);
    long destinationWidth = 0;
    EXPECT_EQ(basic->get_DestinationWidth(&destinationWidth), S_OK);
    EXPECT_EQ(destinationWidth, 100);

    // A still image only while paused, and only once a frame is held.
    long sizeBytes = 0;
    // A null image pointer asks only for the size needed. The state is still checked, so a stopped
    // renderer refuses even that.
    EXPECT_EQ(basic->GetCurrentImage(&sizeBytes, nullptr), VFW_E_NOT_PAUSED);
    ASSERT_TRUE(SUCCEEDED(renderer->Pause()));
    EXPECT_EQ(basic->GetCurrentImage(&sizeBytes, nullptr), E_UNEXPECTED);
    // The camera is driven directly and not through the graph, so it delivers frames while the
    // renderer stays paused and holds the first one.
    ASSERT_TRUE(SUCCEEDED(camera->Pause()));
    ASSERT_EQ(camera->Run(0), S_OK);
    FILTER_STATE state = State_Stopped;
    // A paused renderer completes its state change when a sample arrives, so S_OK within 2 s means
    // that a frame is now held.
    EXPECT_EQ(renderer->GetState(2000, &state), S_OK);
    ASSERT_EQ(basic->GetCurrentImage(&sizeBytes, nullptr), S_OK);
    // The image covers the 100 by 80 source rectangle set above, not the whole video. A row of 300
    // bytes needs no padding, so the size is 40 + 24,000 = 24,040 bytes.
    EXPECT_EQ(sizeBytes, static_cast<long>(sizeof(BITMAPINFOHEADER) + 100 * 3 * 80));
    // Rounded up to whole longs, the type GetCurrentImage takes: 24,040 bytes become 6,010
    // elements.
    std::vector<long> image((sizeBytes + 3) / 4);
    ASSERT_EQ(basic->GetCurrentImage(&sizeBytes, image.data()), S_OK);
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
    EXPECT_EQ(header->biWidth, 100);
    EXPECT_EQ(header->biHeight, 80);
    long tooSmall = sizeBytes - 1;
    EXPECT_EQ(basic->GetCurrentImage(&tooSmall, image.data()), E_OUTOFMEMORY);
    // The renderer stops first because it may be holding the camera's thread inside the delivery
    // of the paused frame; stopping it lets that thread go, so the camera can then stop.
    EXPECT_EQ(renderer->Stop(), S_OK);
    EXPECT_EQ(camera->Stop(), S_OK);
}

}  // namespace

// The camera picture outside a recording: the test camera's moving pattern
// in the video preview window (translucent, with a screenshot for a person),
// and closing the renderer's window by hand ending the graph. The
// renderer's type checks, drawing and window control are tested with the
// video base classes it is built on.
// Winsock before windows.h, and the window classes before the windowsx.h
// macros that DirectShow's headers bring.
#include <winsock2.h>

#include "recorder/preview/CVideoPreviewWnd.h"

#include <gtest/gtest.h>

#include <vector>

#include "KernelTestSupport.h"
#include "board/stream/CApException.h"
#include "platform/ui/ComPtr.h"
#include "recorder/EncDeviceEnum.h"
#include "recorder/preview/CCameraPreview.h"
#include "recorder/preview/CGdiVideoRenderer.h"
#include "tests/support/TestOutput.h"

namespace morvu {
namespace {

using namespace morvu::test;
using tamo::ui::ComPtr;

// hr starts as a failure, so a Create that never sets it is reported. A failure is only recorded
// here, and the caller still gets whatever pointer came back.
ComPtr<IBaseFilter> NewRenderer()
{
    HRESULT hr = E_FAIL;
    ComPtr<IBaseFilter> renderer;
    renderer.Attach(CGdiVideoRenderer::Create(nullptr, &hr));
    EXPECT_HRESULT_SUCCEEDED(hr);
    return renderer;
}

// Takes the first pin the filter enumerates without asking its direction, so it suits only a
// filter whose first pin is its input.
ComPtr<IPin> InputPin(IBaseFilter* filter)
{
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.ReleaseAndGetAddressOf());
    ComPtr<IPin> pin;
    // The count may be null because a single pin is asked for.
    pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr);
    return pin;
}

// The window's client area as it is on screen.
std::vector<std::uint32_t> Pixels(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right;
    const int height = client.bottom;
    // At 32 bits a pixel the rows have no padding, so width * height values cover the bitmap
    // exactly.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // The negative height puts the top row first: in a 320-wide window the pixel at (5, 2) is
    // element 645.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // GDI may still hold the BitBlt in its batch, and the bits are read directly below, so the
    // batch must be carried out first.
    GdiFlush();
    std::copy_n(static_cast<const std::uint32_t*>(bits), pixels.size(), pixels.begin());
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return pixels;
}

// Compares only the low 24 bits, as the top byte of a 32-bit GDI pixel carries no colour. When the
// sizes differ, the surplus pixels of the longer grab are not counted.
std::size_t Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        count += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
    return count;
}

TEST(CameraPreview, ShowsTheMovingPatternInTheTranslucentPreviewWindow)
{
    // Declared first so that it is destroyed last, after the interface pointers below have been
    // released.
    ComScope com;
    CameraPreviewSetup setup{kToneDevice, kCameraDevice, 320, 240};
    struct Refusal {
        const char* what;
        std::wstring audio;
        std::wstring video;
        int code;
    };
    // Each case leaves out one device and gets a preview object of its own. ADD_FAILURE is reached
    // only when Start returns without throwing.
    for (const Refusal& r : {Refusal{"no audio device", L"", kCameraDevice, 26012},
                             Refusal{"no camera", kToneDevice, L"", 26013}}) {
        CCameraPreview refused;
        try {
            refused.Start({r.audio, r.video, 320, 240});
            ADD_FAILURE() << r.what;
        } catch (const CApException& e) {
            EXPECT_EQ(e.code, r.code) << r.what;
        }
    }

    HWND owner =
        CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CVideoPreviewWnd previewWindow;
    ASSERT_TRUE(previewWindow.Create(owner));
    CCameraPreview preview;
    preview.Start(setup);
    // The refused second start must leave the first preview running, since the rest of the test
    // looks at its picture.
    EXPECT_THROW(preview.Start(setup), CApException) << "a second start while previewing";
    ComPtr<IVideoWindow> video;
    preview.GetVideoWindow(video.ReleaseAndGetAddressOf());
    ASSERT_TRUE(video);
    previewWindow.SetVideoWindow(video.Get());
    ShowWindow(previewWindow.Handle(), SW_SHOWNOACTIVATE);
    PumpFor(1500);

    BYTE alpha = 0;
    DWORD flags = 0;
    // This call succeeds only for a layered window whose attributes were set with
    // SetLayeredWindowAttributes, so the assertion also proves that the window is layered.
    ASSERT_TRUE(GetLayeredWindowAttributes(previewWindow.Handle(), nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, CVideoPreviewWnd::kTranslucentAlpha);
    RECT client{};
    GetClientRect(previewWindow.Handle(), &client);
    EXPECT_EQ(client.right, 320) << "fitted to the video";
    EXPECT_EQ(client.bottom, 240);

    // Two grabs 700 ms apart are compared, so the pattern has to change between them and not
    // merely be there.
    const std::vector<std::uint32_t> first = Pixels(previewWindow.Handle());
    PumpFor(700);
    const std::vector<std::uint32_t> later = Pixels(previewWindow.Handle());
    EXPECT_TRUE(
        tamo::test::SaveWindowPng(previewWindow.Handle(), tamo::test::OutputPath(L"camera-preview.png")));
    // A 320x240 client area has 76800 pixels, so more than 1536 of them must change.
    EXPECT_GT(Differing(first, later), first.size() / 50) << "the pattern moves";
    std::size_t black = 0;
    for (const std::uint32_t p : later)
        black += (p & 0xFFFFFF) == 0;
    // With 76800 pixels, fewer than 38400 may be pure black.
    EXPECT_LT(black, later.size() / 2) << "a picture, not the renderer's black background";

    // The video window is let go while the graph still exists: at the end of the scope video and
    // preview are destroyed before previewWindow.
    previewWindow.SetVideoWindow(nullptr);
    DestroyWindow(owner);
}

TEST(PreviewRenderer, ClosingItsWindowByHandHidesItAndAbortsTheGraph)
{
    ComScope com;
    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IGraphBuilder,
                                              reinterpret_cast<void**>(graph.ReleaseAndGetAddressOf())));
    ComPtr<IBaseFilter> camera;
    CEncDeviceEnum::BindDevice(CLSID_VideoInputDeviceCategory, kCameraDevice,
                               camera.ReleaseAndGetAddressOf());
    ASSERT_TRUE(camera);
    ComPtr<IBaseFilter> renderer = NewRenderer();
    graph->AddFilter(camera.Get(), L"Video Capture");
    graph->AddFilter(renderer.Get(), CGdiVideoRenderer::kFilterName);
    ComPtr<IEnumPins> pins;
    camera->EnumPins(pins.ReleaseAndGetAddressOf());
    ComPtr<IPin> out;
    pins->Next(1, out.ReleaseAndGetAddressOf(), nullptr);
    // IGraphBuilder::Connect may put converting filters between the two pins when they share no
    // format. The temporary input pin lives until the call has returned.
    ASSERT_HRESULT_SUCCEEDED(graph->Connect(out.Get(), InputPin(renderer.Get()).Get()));

    ComPtr<IMediaControl> control = graph.As<IMediaControl>(IID_IMediaControl);
    ComPtr<IMediaEvent> events = graph.As<IMediaEvent>(IID_IMediaEvent);
    ASSERT_TRUE(control && events);
    control->Run();
    PumpFor(500);

    // The search goes by window class alone and takes the first match, so no other window of this
    // class may be open at this point.
    HWND window = FindWindowW(morvu::CVideoText::kWindowClass, nullptr);
    ASSERT_TRUE(window);
    // SendMessageW returns only after the window has handled WM_CLOSE, so its state can be checked
    // at once.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(IsWindow(window)) << "the graph, not the user, ends the window";
    bool aborted = false;
    // The abort may reach the event queue late. Up to 50 rounds of 20 ms give it about a second,
    // and each round first empties the queue without waiting.
    for (int i = 0; i < 50 && !aborted; ++i) {
        long code = 0;
        LONG_PTR p1 = 0;
        LONG_PTR p2 = 0;
        while (!aborted && events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            aborted = code == EC_USERABORT;
            // Freed for every event taken, the awaited one included, because GetEvent may hand out
            // parameters that own memory.
            events->FreeEventParams(code, p1, p2);
        }
        PumpFor(20);
    }
    EXPECT_TRUE(aborted);
    control->Stop();
}

}  // namespace
}  // namespace morvu

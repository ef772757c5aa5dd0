// COM activation of a system class: DirectShow's filter graph manager.
#include <gtest/gtest.h>
#define NO_DSHOW_STRSAFE
#include <dshow.h>

// Enters a single-threaded apartment, creates the filter graph in process and asks it for its
// media control interface. Both pointers are released before CoUninitialize, because COM may
// unload the server's DLL there.
TEST(ComActivation, CreatesFilterGraphManager)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    IGraphBuilder* graph = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&graph));
    ASSERT_EQ(hr, S_OK);
    IMediaControl* control = nullptr;
    EXPECT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
    if (control)
        control->Release();
    graph->Release();
    CoUninitialize();
}

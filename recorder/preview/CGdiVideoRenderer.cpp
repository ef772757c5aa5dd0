/*
 * Implements the renderer filter by tying together its pin, allocator, palette, window and drawing
 * members. A connection first stores the agreed media type and passes it to the members that
 * depend on it, then sizes the window to the video. While streaming, each sample goes through
 * DoRenderSample to the drawing member. The media type and video size are shared state, changed
 * under the interface lock.
 */
#include "recorder/preview/CGdiVideoRenderer.h"

#include <new>

namespace morvu {

const CLSID CLSID_GdiVideoRenderer = {
    0x4d4b1600, 0x33ac, 0x11cf, {0xbf, 0x30, 0x00, 0xaa, 0x00, 0x55, 0x70, 0x71}};

namespace {

// Screen positions of the client area's left and top edges that DIB blits
// handle fastest.
constexpr LONG kWindowAlignment = 4;

// Moves a top-level window so that its client area starts at multiples of kWindowAlignment. A
// client origin of (10, 33) leaves remainders 2 and 1, so the frame shifts to put it at (8, 32).
// On a monitor left of the primary one, x = -3 leaves -3 and the window moves right to 0. Child
// windows are left alone, as their position is their parent's business.
void AlignTopLevelWindow(HWND window)
{
    if (GetParent(window))
        return;
    POINT client = {0, 0};
    ClientToScreen(window, &client);
    RECT frame = {};
    GetWindowRect(window, &frame);
    const LONG dx = client.x % kWindowAlignment;
    const LONG dy = client.y % kWindowAlignment;
    if (dx != 0 || dy != 0)
        SetWindowPos(window, nullptr, frame.left - dx, frame.top - dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Members are constructed in the order the class declares them, so m_ImagePalette receives the
// address of m_DrawImage before that object exists. The base class and several members share one
// result, which Create examines once construction is over.
CGdiVideoRenderer::CGdiVideoRenderer(LPUNKNOWN outer, HRESULT* result)
    : CBaseVideoRenderer(CLSID_GdiVideoRenderer, TEXT("GDI Preview Video Filter"), outer, result),
      m_ImageAllocator(this, TEXT("Preview image allocator"), result),
      m_InputPin(this, result),
      m_VideoText(this, result),
      m_ImagePalette(this, &m_VideoText, &m_DrawImage),
      m_DrawImage(&m_VideoText)
{
    m_pInputPin = &m_InputPin;
    m_VideoText.SetControlWindowPin(&m_InputPin);
    m_VideoText.SetControlVideoPin(&m_InputPin);
}

CGdiVideoRenderer::~CGdiVideoRenderer()
{
    // The pin is a member, not the base class's to delete.
    m_pInputPin = nullptr;
    // Must run here, while the pin and the allocator both still exist; members are destroyed after
    // this body.
    m_InputPin.ForgetImageAllocator();
}

IBaseFilter* CGdiVideoRenderer::Create(LPUNKNOWN outer, HRESULT* result)
{
    *result = S_OK;
    auto* renderer = new (std::nothrow) CGdiVideoRenderer(outer, result);
    if (!renderer) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    // A new object has no references yet, so one that failed to construct is deleted directly
    // instead of released.
    if (FAILED(*result)) {
        delete renderer;
        return nullptr;
    }
    IBaseFilter* filter = nullptr;
    // This query adds the first reference, the one the caller receives.
    renderer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    return filter;
}

STDMETHODIMP CGdiVideoRenderer::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The window interfaces come from m_VideoText, so a caller can ask the filter itself for them.
    if (iid == IID_IVideoWindow || iid == IID_IBasicVideo)
        return m_VideoText.NonDelegatingQueryInterface(iid, out);
    return CBaseVideoRenderer::NonDelegatingQueryInterface(iid, out);
}

CBasePin* CGdiVideoRenderer::GetPin(int index)
{
    return index == 0 ? &m_InputPin : nullptr;
}

HRESULT CGdiVideoRenderer::CheckMediaType(const CMediaType* type)
{
    return m_Display.CheckMediaType(type);
}

HRESULT CGdiVideoRenderer::SetMediaType(const CMediaType* type)
{
    CAutoLock lock(&m_InterfaceLock);
    CMediaType previous;
    // Copied before m_mtIn is overwritten, because PreparePalette needs the old type beside the
    // new one.
    previous.Set(m_mtIn);
    HRESULT hr = m_mtIn.Set(*type);
    if (FAILED(hr))
        return hr;
    m_Display.UpdateFormat(reinterpret_cast<VIDEOINFO*>(m_mtIn.Format()));
    hr = m_ImagePalette.PreparePalette(&m_mtIn, &previous, nullptr);
    if (FAILED(hr))
        return hr;
    // Both receive the address of the member, which stays valid after the caller's own type is
    // gone.
    m_DrawImage.NotifyMediaType(&m_mtIn);
    m_ImageAllocator.NotifyMediaType(&m_mtIn);
    return S_OK;
}

HRESULT CGdiVideoRenderer::CompleteConnect(IPin* receivePin)
{
    CAutoLock lock(&m_InterfaceLock);
    CBaseVideoRenderer::CompleteConnect(receivePin);
    m_DrawImage.ResetPaletteVersion();
    const BITMAPINFOHEADER* header = HEADER(m_mtIn.Format());
    // Reconnecting at the same size keeps the window and its rectangles as they are. The stored
    // size starts at 0 by 0, so a first connection at 176 by 144 carries on and sizes the window.
    if (header->biWidth == m_VideoWidth && DibHeight(*header) == m_VideoHeight)
        return S_OK;
    NotifyEvent(EC_NOTIFY_WINDOW, reinterpret_cast<LONG_PTR>(m_VideoText.GetWindowHWND()), 0);
    m_DrawImage.SetDrawContext();
    m_VideoWidth = header->biWidth;
    m_VideoHeight = DibHeight(*header);
    m_VideoText.SetDefaultSourceRect();
    m_VideoText.SetDefaultTargetRect();
    m_VideoText.OnVideoSizeChange();
    SetWindowPos(m_VideoText.GetWindowHWND(), nullptr, 0, 0, m_VideoWidth, m_VideoHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
}

HRESULT CGdiVideoRenderer::BreakConnect()
{
    CAutoLock lock(&m_InterfaceLock);
    // If the base class refuses, the palette and the format stay in place.
    const HRESULT hr = CBaseVideoRenderer::BreakConnect();
    if (FAILED(hr))
        return hr;
    // The upstream filter may draw into our window: tell it the window is gone.
    if (m_InputPin.IsConnected()) {
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(m_InputPin.GetConnected()->QueryInterface(IID_IMediaEventSink,
                                                                reinterpret_cast<void**>(&sink)))) {
            sink->Notify(EC_NOTIFY_WINDOW, 0, 0);
            sink->Release();
        }
    }
    m_ImagePalette.RemovePalette();
    m_mtIn.ResetFormatBuffer();
    return S_OK;
}

// Shows the window as the graph leaves the stopped state, but only if AutoShow is on and the
// window is hidden. CEncPreview turns AutoShow off, so there this step is skipped.
HRESULT CGdiVideoRenderer::Active()
{
    HWND window = m_VideoText.GetWindowHWND();
    if (m_VideoText.IsAutoShowEnabled() && !m_bAbort && !IsWindowVisible(window)) {
        m_VideoText.SetRepaintStatus(FALSE);
        AlignTopLevelWindow(window);
        m_VideoText.DoShowWindow(SW_SHOWNORMAL);
        m_VideoText.DoSetWindowForeground(TRUE);
    }
    return CBaseVideoRenderer::Active();
}

// Draws the sample that arrives while the graph is paused, so a still picture appears before the
// graph runs.
void CGdiVideoRenderer::OnReceiveFirstSample(IMediaSample* sample)
{
    DoRenderSample(sample);
}

void CGdiVideoRenderer::PrepareRender()
{
    m_VideoText.DoRealisePalette();
}

HRESULT CGdiVideoRenderer::DoRenderSample(IMediaSample* sample)
{
    return m_DrawImage.DrawImage(sample) ? S_OK : E_FAIL;
}

}  // namespace morvu

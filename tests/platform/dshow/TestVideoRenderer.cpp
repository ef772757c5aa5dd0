/*
 * Draws video samples into a window and exposes that window through IVideoWindow and IBasicVideo.
 * The renderer owns the input pin, image allocator, control window, palette and drawing object as
 * members, and they reach each other through it. Agreeing on a type stores it in m_mtIn and passes
 * it to the palette, the drawing object and the allocator; completing the connection then sizes
 * the window and its rectangles from it. Samples end in DrawImage, whether they arrive paused or
 * running. The connection steps hold the interface lock.
 */
#include "TestVideoRenderer.h"

#include <new>

namespace {

// {6F0B3C21-8E4A-4D57-9C2B-1A3E5F7D9B42}
constexpr CLSID kTestVideoRendererId = {
    0x6f0b3c21, 0x8e4a, 0x4d57, {0x9c, 0x2b, 0x1a, 0x3e, 0x5f, 0x7d, 0x9b, 0x42}};

}  // namespace

CTestVideoInputPin::CTestVideoInputPin(CTestVideoRenderer* renderer, HRESULT* result)
    : CRendererInputPin(renderer, result, L"In"), m_pVideoRenderer(renderer)
{}

// Offers the image allocator of the renderer unless the pin already has one. Two references are
// taken the first time: one for the pointer the pin keeps and one for the caller.
STDMETHODIMP CTestVideoInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pVideoRenderer->GetInterfaceLock());
    if (!m_pAllocator) {
        m_pAllocator = &m_pVideoRenderer->m_ImageAllocator;
        m_pAllocator->AddRef();
    }
    m_pAllocator->AddRef();
    *allocator = m_pAllocator;
    return S_OK;
}

STDMETHODIMP CTestVideoInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    CAutoLock lock(m_pVideoRenderer->GetInterfaceLock());
    const HRESULT hr = CBaseInputPin::NotifyAllocator(allocator, readOnly);
    if (FAILED(hr))
        return hr;
    // Cleared first and set again only if the agreed allocator is the renderer's own, so the
    // drawing object does not keep a stale answer from an earlier connection. An upstream filter
    // is free to choose another allocator.
    m_pVideoRenderer->m_DrawImage.NotifyAllocator(FALSE);
    if (allocator == static_cast<IMemAllocator*>(&m_pVideoRenderer->m_ImageAllocator))
        m_pVideoRenderer->m_DrawImage.NotifyAllocator(TRUE);
    return S_OK;
}

// Drops the pointer without a Release, because this allocator is a member of the renderer that is
// being destroyed and the pin must not release it afterwards. An allocator from elsewhere is left
// for the pin to release as usual.
void CTestVideoInputPin::ForgetImageAllocator()
{
    if (m_pAllocator == static_cast<IMemAllocator*>(&m_pVideoRenderer->m_ImageAllocator))
        m_pAllocator = nullptr;
}

CTestVideoWindow::CTestVideoWindow(CTestVideoRenderer* renderer, HRESULT* result)
    // Aggregated: its references are the filter's.
    : CUnknown(TEXT("Test video window"), renderer->GetOwner(), result),
      CBaseControlWindow(renderer, renderer->GetInterfaceLock()),
      CBaseControlVideo(renderer, renderer->GetInterfaceLock()),
      m_pRenderer(renderer)
{
    // A failure is passed on through result, where Create sees it and deletes the half-built
    // renderer.
    const HRESULT hr = PrepareWindow();
    if (FAILED(hr) && result)
        *result = hr;
}

CTestVideoWindow::~CTestVideoWindow()
{
    // Has to happen in this destructor: once its body ends, virtual calls made for window messages
    // no longer reach the overrides of this class.
    DoneWithWindow();
}

STDMETHODIMP CTestVideoWindow::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IVideoWindow)
        return GetInterface(static_cast<IVideoWindow*>(this), out);
    if (iid == IID_IBasicVideo)
        return GetInterface(static_cast<IBasicVideo*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

LPCTSTR CTestVideoWindow::GetClassWindowStyles(DWORD* classStyles, DWORD* windowStyles, DWORD* windowStylesEx)
{
    *classStyles = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNWINDOW;
    *windowStyles = WS_POPUP | WS_CLIPCHILDREN;
    *windowStylesEx = 0;
    return TEXT("TamoTestVideoRenderer");
}

// The size comes from the last SetWindowSize or SetDefaultTargetRect call, and the origin is
// always 0, 0.
RECT CTestVideoWindow::GetDefaultRect()
{
    return {0, 0, m_WindowWidth, m_WindowHeight};
}

void CTestVideoWindow::SetWindowSize(LONG width, LONG height)
{
    m_WindowWidth = width;
    m_WindowHeight = height;
}

LRESULT CTestVideoWindow::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_CLOSE:
            // Tells the application through the graph that the user closed the window; the window
            // is hidden before the base class gets the message.
            m_pRenderer->NotifyEvent(EC_USERABORT, 0, 0);
            ShowWindow(hwnd, SW_HIDE);
            return CBaseControlWindow::OnReceiveMessage(hwnd, message, wParam, lParam);
        case WM_ERASEBKGND: {
            RECT client = {};
            GetClientRect(hwnd, &client);
            // Paints the whole client area, so parts that the target rectangle leaves uncovered
            // show black.
            FillRect(GetWindowHDC(), &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return 0;
        }
        default:
            return CBaseControlWindow::OnReceiveMessage(hwnd, message, wParam, lParam);
    }
}

HRESULT CTestVideoWindow::IsDefaultTargetRect()
{
    RECT target = {};
    m_pRenderer->m_DrawImage.GetTargetRect(&target);
    const RECT fallback = GetDefaultRect();
    return EqualRect(&target, &fallback) ? S_OK : S_FALSE;
}

// With a format at hand, the window size is taken from it first: 320 by 240 gives the target 0, 0,
// 320, 240. Without one the previous size stays in force. The height goes through DibHeight
// because biHeight is negative for top-down bitmaps.
HRESULT CTestVideoWindow::SetDefaultTargetRect()
{
    const VIDEOINFOHEADER* format = GetVideoFormat();
    if (format) {
        m_WindowWidth = format->bmiHeader.biWidth;
        m_WindowHeight = DibHeight(format->bmiHeader);
    }
    const RECT target = GetDefaultRect();
    m_pRenderer->m_DrawImage.SetTargetRect(&target);
    return S_OK;
}

HRESULT CTestVideoWindow::SetTargetRect(RECT* target)
{
    m_pRenderer->m_DrawImage.SetTargetRect(target);
    return S_OK;
}

HRESULT CTestVideoWindow::GetTargetRect(RECT* target)
{
    m_pRenderer->m_DrawImage.GetTargetRect(target);
    return S_OK;
}

HRESULT CTestVideoWindow::IsDefaultSourceRect()
{
    RECT source = {};
    m_pRenderer->m_DrawImage.GetSourceRect(&source);
    // Compares with the size that CompleteConnect stored, not with the current format block.
    const RECT video = {0, 0, m_pRenderer->m_VideoWidth, m_pRenderer->m_VideoHeight};
    return EqualRect(&source, &video) ? S_OK : S_FALSE;
}

HRESULT CTestVideoWindow::SetDefaultSourceRect()
{
    const RECT video = {0, 0, m_pRenderer->m_VideoWidth, m_pRenderer->m_VideoHeight};
    m_pRenderer->m_DrawImage.SetSourceRect(&video);
    return S_OK;
}

HRESULT CTestVideoWindow::SetSourceRect(RECT* source)
{
    m_pRenderer->m_DrawImage.SetSourceRect(source);
    return S_OK;
}

HRESULT CTestVideoWindow::GetSourceRect(RECT* source)
{
    m_pRenderer->m_DrawImage.GetSourceRect(source);
    return S_OK;
}

HRESULT CTestVideoWindow::GetStaticImage(long* bufferSizeBytes, long* image)
{
    // The sample comes with a reference of its own, which keeps it alive during the copy and is
    // released below. With no sample held there is no picture to return.
    IMediaSample* sample = m_pRenderer->GetCurrentSample();
    if (!sample)
        return E_UNEXPECTED;
    RECT source = {};
    m_pRenderer->m_DrawImage.GetSourceRect(&source);
    source = m_pRenderer->m_DrawImage.ScaleSourceRect(&source);
    const HRESULT hr =
        CopyImage(sample, GetVideoFormat(), bufferSizeBytes, reinterpret_cast<BYTE*>(image), &source);
    sample->Release();
    return hr;
}

// Checks the length as well as the pointer, because the cast is only valid for a block that holds
// a full VIDEOINFOHEADER. Callers get null when no such format is set.
VIDEOINFOHEADER* CTestVideoWindow::GetVideoFormat()
{
    if (!m_pRenderer->m_mtIn.Format() || m_pRenderer->m_mtIn.FormatLength() < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<VIDEOINFOHEADER*>(m_pRenderer->m_mtIn.Format());
}

CTestVideoRenderer::CTestVideoRenderer(HRESULT* result)
    : CBaseVideoRenderer(kTestVideoRendererId, TEXT("Test video renderer"), nullptr, result),
      m_ImageAllocator(this, TEXT("Test video allocator"), result),
      m_InputPin(this, result),
      m_VideoText(this, result),
      m_ImagePalette(this, &m_VideoText, &m_DrawImage),
      m_DrawImage(&m_VideoText)
{
    // The base class works through this pointer, so it is aimed at the member pin; the destructor
    // clears it again.
    m_pInputPin = &m_InputPin;
    m_VideoText.SetControlWindowPin(&m_InputPin);
    m_VideoText.SetControlVideoPin(&m_InputPin);
}

CTestVideoRenderer::~CTestVideoRenderer()
{
    // The pin is a member, not the base class's to delete.
    m_pInputPin = nullptr;
    m_InputPin.ForgetImageAllocator();
}

// Returns the filter with one reference owned by the caller, or null with the reason in result.
IBaseFilter* CTestVideoRenderer::Create(HRESULT* result)
{
    *result = S_OK;
    auto* renderer = new (std::nothrow) CTestVideoRenderer(result);
    if (!renderer) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    if (FAILED(*result)) {
        // Plain delete is right here because no reference has been handed out yet.
        delete renderer;
        return nullptr;
    }
    IBaseFilter* filter = nullptr;
    // This query takes the first reference, so the caller's last Release destroys the renderer.
    renderer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    return filter;
}

STDMETHODIMP CTestVideoRenderer::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The window object answers for these two interfaces, but it is aggregated, so the references
    // taken are counted on the filter.
    if (iid == IID_IVideoWindow || iid == IID_IBasicVideo)
        return m_VideoText.NonDelegatingQueryInterface(iid, out);
    return CBaseVideoRenderer::NonDelegatingQueryInterface(iid, out);
}

CBasePin* CTestVideoRenderer::GetPin(int index)
{
    // Null for other indexes tells callers that there are no more pins.
    return index == 0 ? &m_InputPin : nullptr;
}

HRESULT CTestVideoRenderer::CheckMediaType(const CMediaType* type)
{
    return m_Display.CheckMediaType(type);
}

// Stores the new type and passes it on in a fixed order: display, palette, then drawing object and
// allocator. A palette failure returns before the last two are told of the type.
HRESULT CTestVideoRenderer::SetMediaType(const CMediaType* type)
{
    CAutoLock lock(&m_InterfaceLock);
    CMediaType previous;
    // The old type is copied before m_mtIn is overwritten, as PreparePalette is given both.
    previous.Set(m_mtIn);
    HRESULT hr = m_mtIn.Set(*type);
    if (FAILED(hr))
        return hr;
    m_Display.UpdateFormat(reinterpret_cast<VIDEOINFO*>(m_mtIn.Format()));
    hr = m_ImagePalette.PreparePalette(&m_mtIn, &previous, nullptr);
    if (FAILED(hr))
        return hr;
    m_DrawImage.NotifyMediaType(&m_mtIn);
    m_ImageAllocator.NotifyMediaType(&m_mtIn);
    return S_OK;
}

HRESULT CTestVideoRenderer::CompleteConnect(IPin* receivePin)
{
    CAutoLock lock(&m_InterfaceLock);
    CBaseVideoRenderer::CompleteConnect(receivePin);
    m_DrawImage.ResetPaletteVersion();
    const BITMAPINFOHEADER* header = HEADER(m_mtIn.Format());
    // Reconnecting at the same size stops here, so the rectangles and the window size set earlier
    // survive and no further window event is sent.
    if (header->biWidth == m_VideoWidth && DibHeight(*header) == m_VideoHeight)
        return S_OK;
    ++m_NotifyWindowCount;
    NotifyEvent(EC_NOTIFY_WINDOW, reinterpret_cast<LONG_PTR>(m_VideoText.GetWindowHWND()), 0);
    m_DrawImage.SetDrawContext();
    // Stored before the default rectangles are set, because SetDefaultSourceRect reads these two
    // members.
    m_VideoWidth = header->biWidth;
    m_VideoHeight = DibHeight(*header);
    m_VideoText.SetDefaultSourceRect();
    m_VideoText.SetDefaultTargetRect();
    m_VideoText.OnVideoSizeChange();
    // Only the size changes: the flags make the call ignore the zero position and the null
    // insert-after window, and keep the focus where it is.
    SetWindowPos(m_VideoText.GetWindowHWND(), nullptr, 0, 0, m_VideoWidth, m_VideoHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
}

HRESULT CTestVideoRenderer::BreakConnect()
{
    CAutoLock lock(&m_InterfaceLock);
    const HRESULT hr = CBaseVideoRenderer::BreakConnect();
    if (FAILED(hr))
        return hr;
    // Done only once the base class has let go of the connection. The stored video width and
    // height are kept, and the next CompleteConnect compares against them.
    m_ImagePalette.RemovePalette();
    m_mtIn.ResetFormatBuffer();
    return S_OK;
}

HRESULT CTestVideoRenderer::Active()
{
    HWND window = m_VideoText.GetWindowHWND();
    // Shows the window only if automatic showing is on, nothing has aborted the stream and it is
    // still hidden, so a visible window is not pulled to the front on each start.
    if (m_VideoText.IsAutoShowEnabled() && !m_bAbort && !IsWindowVisible(window)) {
        // Switched off before showing, so the paint message this causes does not request a repaint
        // before there is a picture.
        m_VideoText.SetRepaintStatus(FALSE);
        m_VideoText.DoShowWindow(SW_SHOWNORMAL);
        m_VideoText.DoSetWindowForeground(TRUE);
    }
    return CBaseVideoRenderer::Active();
}

void CTestVideoRenderer::OnReceiveFirstSample(IMediaSample* sample)
{
    // Drawing the cueing sample at once makes a paused graph show its first frame as a still
    // picture.
    DoRenderSample(sample);
}

void CTestVideoRenderer::PrepareRender()
{
    // The palette has to be in place in the window before the pixels are drawn with it.
    m_VideoText.DoRealisePalette();
}

HRESULT CTestVideoRenderer::DoRenderSample(IMediaSample* sample)
{
    // Turns the yes-or-no result of the drawing object into the HRESULT that the base class
    // expects.
    return m_DrawImage.DrawImage(sample) ? S_OK : E_FAIL;
}

/*
 * Gives the preview filter its window and answers the IVideoWindow and IBasicVideo calls made on
 * it. The base classes carry the interfaces and call back into the overrides here. Apart from a
 * default size, nothing about the picture is kept here: rectangles, video size, format and current
 * frame belong to the renderer, which is held by plain pointer and must outlive this object.
 */
#include "recorder/preview/CVideoText.h"

#include "recorder/preview/CGdiVideoRenderer.h"

namespace morvu {

CVideoText::CVideoText(CGdiVideoRenderer* renderer, HRESULT* result)
    // Aggregated: its references are the filter's.
    : CUnknown(TEXT("Video text"), renderer->GetOwner(), result),
      CBaseControlWindow(renderer, renderer->GetInterfaceLock()),
      CBaseControlVideo(renderer, renderer->GetInterfaceLock()),
      m_pRenderer(renderer)
{
    // Done in the body, once the bases are built, so that virtual calls such as
    // GetClassWindowStyles reach this class.
    const HRESULT hr = PrepareWindow();
    // Written only on failure, so an error already stored by a base class is not overwritten with
    // success.
    if (FAILED(hr) && result)
        *result = hr;
}

CVideoText::~CVideoText()
{
    // The window must go while this class's overrides still exist, because destroying it sends
    // messages that end in OnReceiveMessage.
    DoneWithWindow();
}

STDMETHODIMP CVideoText::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IVideoWindow)
        return GetInterface(static_cast<IVideoWindow*>(this), out);
    if (iid == IID_IBasicVideo)
        return GetInterface(static_cast<IBasicVideo*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

LPCTSTR CVideoText::GetClassWindowStyles(DWORD* classStyles, DWORD* windowStyles, DWORD* windowStylesEx)
{
    *classStyles = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNWINDOW;
    *windowStyles = WS_POPUP | WS_CLIPCHILDREN;
    *windowStylesEx = 0;
    return kWindowClass;
}

RECT CVideoText::GetDefaultRect()
{
    // 320 by 240 until SetDefaultTargetRect has taken a size from a video format.
    return {0, 0, m_WindowWidth, m_WindowHeight};
}

LRESULT CVideoText::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_CLOSE:
            // Closing the picture by hand ends the graph that feeds it.
            m_pRenderer->NotifyEvent(EC_USERABORT, 0, 0);
            ShowWindow(hwnd, SW_HIDE);
            return CBaseControlWindow::OnReceiveMessage(hwnd, message, wParam, lParam);
        case WM_ERASEBKGND: {
            RECT client = {};
            GetClientRect(hwnd, &client);
            FillRect(GetWindowHDC(), &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return 0;
        }
        case WM_ACTIVATEAPP: {
            IBaseFilter* filter = nullptr;
            // EC_ACTIVATE carries the filter's IBaseFilter pointer. The non-delegating query asks
            // the filter itself, not an outer object that may aggregate it.
            if (SUCCEEDED(m_pRenderer->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                                   reinterpret_cast<void**>(&filter)))) {
                m_pRenderer->NotifyEvent(EC_ACTIVATE, static_cast<LONG_PTR>(wParam),
                                         reinterpret_cast<LONG_PTR>(filter));
                filter->Release();
            }
            return 0;
        }
        case WM_SETCURSOR: {
            long hidden = OAFALSE;
            IsCursorHidden(&hidden);
            // Returning 1 ends the handling, so default processing cannot put a cursor back.
            if (hidden == OATRUE) {
                SetCursor(nullptr);
                return 1;
            }
            return CBaseControlWindow::OnReceiveMessage(hwnd, message, wParam, lParam);
        }
        case WM_DISPLAYCHANGE:
            // The display type is refreshed first, so that OnDisplayChange sees the new mode.
            m_pRenderer->m_Display.RefreshDisplayType(nullptr);
            m_pRenderer->OnDisplayChange();
            return 0;
        default:
            return CBaseControlWindow::OnReceiveMessage(hwnd, message, wParam, lParam);
    }
}

HRESULT CVideoText::IsDefaultTargetRect()
{
    RECT target = {};
    m_pRenderer->m_DrawImage.GetTargetRect(&target);
    const RECT fallback = GetDefaultRect();
    // S_FALSE is a success code too: callers must compare with S_OK, not use SUCCEEDED.
    return EqualRect(&target, &fallback) ? S_OK : S_FALSE;
}

HRESULT CVideoText::SetDefaultTargetRect()
{
    const VIDEOINFOHEADER* format = GetVideoFormat();
    // A 640 by 480 format makes the default rectangle {0, 0, 640, 480}, for later GetDefaultRect
    // calls as well. Without a usable format the last size stays.
    if (format) {
        m_WindowWidth = format->bmiHeader.biWidth;
        m_WindowHeight = DibHeight(format->bmiHeader);
    }
    const RECT target = GetDefaultRect();
    m_pRenderer->m_DrawImage.SetTargetRect(&target);
    return S_OK;
}

HRESULT CVideoText::SetTargetRect(RECT* target)
{
    m_pRenderer->m_DrawImage.SetTargetRect(target);
    return S_OK;
}

HRESULT CVideoText::GetTargetRect(RECT* target)
{
    m_pRenderer->m_DrawImage.GetTargetRect(target);
    return S_OK;
}

HRESULT CVideoText::IsDefaultSourceRect()
{
    RECT source = {};
    m_pRenderer->m_DrawImage.GetSourceRect(&source);
    const RECT video = {0, 0, m_pRenderer->m_VideoWidth, m_pRenderer->m_VideoHeight};
    return EqualRect(&source, &video) ? S_OK : S_FALSE;
}

HRESULT CVideoText::SetDefaultSourceRect()
{
    const RECT video = {0, 0, m_pRenderer->m_VideoWidth, m_pRenderer->m_VideoHeight};
    m_pRenderer->m_DrawImage.SetSourceRect(&video);
    return S_OK;
}

HRESULT CVideoText::SetSourceRect(RECT* source)
{
    m_pRenderer->m_DrawImage.SetSourceRect(source);
    return S_OK;
}

HRESULT CVideoText::GetSourceRect(RECT* source)
{
    m_pRenderer->m_DrawImage.GetSourceRect(source);
    return S_OK;
}

HRESULT CVideoText::GetStaticImage(long* bufferSizeBytes, long* image)
{
    IMediaSample* sample = m_pRenderer->GetCurrentSample();
    if (!sample)
        return E_UNEXPECTED;
    RECT source = {};
    m_pRenderer->m_DrawImage.GetSourceRect(&source);
    // The rectangle is scaled before the copy, as CopyImage reads from the sample's own image.
    source = m_pRenderer->m_DrawImage.ScaleSourceRect(&source);
    const HRESULT hr =
        CopyImage(sample, GetVideoFormat(), bufferSizeBytes, reinterpret_cast<BYTE*>(image), &source);
    // Gives back the reference from GetCurrentSample, whether or not the copy succeeded.
    sample->Release();
    return hr;
}

VIDEOINFOHEADER* CVideoText::GetVideoFormat()
{
    // The length test keeps readers of the header inside the format block. The result points into
    // the renderer's media type, so callers must not free it.
    if (!m_pRenderer->m_mtIn.Format() || m_pRenderer->m_mtIn.FormatLength() < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<VIDEOINFOHEADER*>(m_pRenderer->m_mtIn.Format());
}

}  // namespace morvu

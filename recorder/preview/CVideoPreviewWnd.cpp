/*
 * Hosts a renderer's video window as a child of a small topmost popup. SetVideoWindow takes a
 * reference to the video, adopts its window, fits the popup around the picture and then shows it.
 * Work that should wait until the current message is finished, such as turning translucent or
 * reordering windows, is posted to the popup itself. The object owns the video reference, the
 * window and both icons, and its destructor gives them up.
 */
#include "recorder/preview/CVideoPreviewWnd.h"

#define NO_DSHOW_STRSAFE
#include <dshow.h>

#include "recorder/preview/CGdiVideoRenderer.h"

namespace morvu {

using tamo::ui::Message;

namespace {

// WS_CLIPCHILDREN keeps the popup's own painting off the video child.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;

// Recognises the program's own renderer by its filter name, compared without regard to case. A
// video object that offers no filter interface counts as foreign.
bool IsOurPreviewRenderer(IVideoWindow* video)
{
    IBaseFilter* filter = nullptr;
    if (FAILED(video->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter))) || !filter)
        return false;
    FILTER_INFO info{};
    bool ours = false;
    if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
        // Terminated by hand so that the comparison can't run past the array.
        info.achName[MAX_FILTER_NAME - 1] = L'\0';
        ours = lstrcmpiW(info.achName, CGdiVideoRenderer::kFilterName) == 0;
        // QueryFilterInfo adds a reference to the graph. Left unreleased, it would keep the whole
        // graph alive.
        if (info.pGraph)
            info.pGraph->Release();
    }
    filter->Release();
    return ours;
}

}  // namespace

CVideoPreviewWnd::CVideoPreviewWnd()
    : WindowImpl({L"TamoVideoPreviewWnd", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                  reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))})
{
    Messages().OnMessage(WM_CREATE, [this](Message&) {
        SetIcons();
        ::SetWindowTextW(Handle(), L"Video Preview");
        return 1;
    });
    // Draws nothing, but the BeginPaint and EndPaint pair validates the region; without it Windows
    // would keep sending WM_PAINT.
    Messages().OnMessage(WM_PAINT, [this](Message&) {
        PAINTSTRUCT paint;
        ::BeginPaint(Handle(), &paint);
        ::EndPaint(Handle(), &paint);
        return 0;
    });
    Messages().OnMessage(WM_ERASEBKGND, [](Message&) { return 1; });
    Messages().OnMessage(WM_ACTIVATE, [this](Message& m) {
        // A window of ours taking the focus must not cover the picture.
        if (LOWORD(m.wParam) == WA_INACTIVE && m.lParam != 0)
            ::PostMessageW(Handle(), kMsgPlaceBelow, static_cast<WPARAM>(m.lParam), 0);
        return 0;
    });
    // Runs after the WM_ACTIVATE handler that posted it has returned. Giving our handle as the one
    // to insert after puts the other window directly below this one.
    Messages().OnMessage(kMsgPlaceBelow, [this](Message& m) {
        // Only windows of this program: any process can post the message.
        const HWND window = reinterpret_cast<HWND>(m.wParam);
        DWORD process = 0;
        if (::IsWindow(window) && ::GetWindowThreadProcessId(window, &process) &&
            process == ::GetCurrentProcessId())
            ::SetWindowPos(window, Handle(), 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
        return 0;
    });
    // The layered style has to be set first, or SetLayeredWindowAttributes fails.
    Messages().OnMessage(kMsgMakeTranslucent, [this](Message&) {
        ::SetWindowLongPtrW(Handle(), GWL_EXSTYLE,
                            ::GetWindowLongPtrW(Handle(), GWL_EXSTYLE) | WS_EX_LAYERED);
        ::SetLayeredWindowAttributes(Handle(), 0, kTranslucentAlpha, LWA_ALPHA);
        return 0;
    });
    for (UINT quiet : {WM_DESTROY, WM_MOVE, WM_SIZE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED})
        Messages().OnMessage(quiet, [](Message&) { return 0; });
}

CVideoPreviewWnd::~CVideoPreviewWnd()
{
    if (m_video)
        m_video->Release();
    // The window goes before the icons, so it never refers to an icon already destroyed.
    if (IsWindow())
        ::DestroyWindow(Handle());
    if (m_smallIcon)
        DestroyIcon(m_smallIcon);
    if (m_largeIcon)
        DestroyIcon(m_largeIcon);
}

HWND CVideoPreviewWnd::Create(HWND owner)
{
    const RECT rect{0, 0, kDefaultWidth, kDefaultHeight};
    HWND window = WindowImpl::Create(owner, rect, L"Video Preview", kStyle, kExStyle);
    if (window)
        ::MoveWindow(window, 0, 0, kDefaultWidth, kDefaultHeight, FALSE);
    return window;
}

void CVideoPreviewWnd::SetIcons()
{
    const HINSTANCE module = GetModuleHandleW(nullptr);
    const auto load = [module](int side) {
        return static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
    };
    // WM_SETICON returns the icon it replaced, which is destroyed here since these icons are
    // loaded unshared. When loading fails, the present icon stays.
    const auto replace = [this](WPARAM which, HICON icon, HICON& kept) {
        if (!icon)
            return;
        if (HICON old = reinterpret_cast<HICON>(
                ::SendMessageW(Handle(), WM_SETICON, which, reinterpret_cast<LPARAM>(icon))))
            DestroyIcon(old);
        kept = icon;
    };
    replace(ICON_SMALL, load(16), m_smallIcon);
    replace(ICON_BIG, load(32), m_largeIcon);
}

// Passing null hides the current video and lets it go. Otherwise the new video replaces the old
// one and is shown at once.
void CVideoPreviewWnd::SetVideoWindow(IVideoWindow* video)
{
    if (!video && m_video)
        m_video->put_Visible(OAFALSE);
    // Referenced before the old one is released, so passing the same object again can't drop its
    // last reference in between.
    if (video)
        video->AddRef();
    if (m_video)
        m_video->Release();
    m_video = video;
    if (!video)
        return;
    // Owner, child style and size are set before the video is made visible, so it doesn't flash up
    // as a separate window or at the wrong size.
    video->put_Owner(reinterpret_cast<OAHWND>(Handle()));
    video->put_WindowStyle(WS_CHILD);
    FitToVideo();
    video->put_Visible(OATRUE);
    video->SetWindowForeground(OATRUE);
    if (IsOurPreviewRenderer(video))
        ::PostMessageW(Handle(), kMsgMakeTranslucent, 0, 0);
}

// Reads the picture size from m_video, which must be set by now. If the size can't be had, both
// windows keep theirs.
void CVideoPreviewWnd::FitToVideo()
{
    IBasicVideo* basic = nullptr;
    if (FAILED(m_video->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic))) || !basic)
        return;
    long width = 0;
    long height = 0;
    const HRESULT hr = basic->GetVideoSize(&width, &height);
    basic->Release();
    if (FAILED(hr))
        return;
    m_video->SetWindowPosition(0, 0, width, height);
    // Grows the client size by the frame and caption. If the frame took 3 pixels a side, a 176
    // pixel picture would give left -3 and right 179, hence a window 182 wide.
    RECT frame{0, 0, width, height};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
    ::SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
}

}  // namespace morvu

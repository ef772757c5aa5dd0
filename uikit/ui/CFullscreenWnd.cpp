#include "uikit/ui/CFullscreenWnd.h"

#include "uikit/resource/ResourceIds.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Message;
using tamo::ui::Module;

CFullscreenWnd::CFullscreenWnd()
    : WindowImpl({L"TamoFullscreenWin", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS,
                  reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))})
{
    Messages().OnMessage(WM_CREATE, [this](Message& m) {
        OnCreate();
        m.handled = false;
        return 0;
    });
    Messages().OnMessage(WM_ERASEBKGND, [](Message&) { return 1; });
    Messages().OnMessage(WM_ACTIVATE, [this](Message& m) {
        m.handled = OnActivate(m.wParam);
        return 0;
    });
    Messages().OnMessage(WM_DESTROY, [](Message&) { return 0; });
}

CFullscreenWnd::~CFullscreenWnd()
{
    if (m_hwnd && ::IsWindow(m_hwnd))
        ::DestroyWindow(m_hwnd);
    if (m_bigIcon)
        DestroyIcon(m_bigIcon);
    if (m_smallIcon)
        DestroyIcon(m_smallIcon);
}

HWND CFullscreenWnd::Create()
{
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return WindowImpl::Create(nullptr, screen, L"", WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
}

bool CFullscreenWnd::OnActivate(WPARAM wParam)
{
    if (LOWORD(wParam) == WA_INACTIVE)
        return false;
    // Handed over here rather than after the default handling: the focus it
    // gives would raise this window on the screen over the windows it owns
    // under Wine's X11 driver, whatever their order in the window list.
    // Activated from in here, the target keeps the activation, and the
    // activation of this window gives no focus once it has passed on.
    HWND target = m_target ? m_target() : nullptr;
    const bool handedOver = target && target != m_hwnd && ::IsWindow(target);
    if (handedOver)
        ::SetActiveWindow(target);
    if (m_activated)
        m_activated();
    return handedOver;
}

void CFullscreenWnd::OnCreate()
{
    if (HINSTANCE module = Module().FindResourceModule(MAKEINTRESOURCEW(IDR_MAINFRAME), RT_GROUP_ICON)) {
        m_bigIcon =
            static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
        m_smallIcon =
            static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        ::SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
        ::SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    }
    ::SetWindowTextW(m_hwnd, Module().LoadString(IDS_PRODUCT_NAME).c_str());
}

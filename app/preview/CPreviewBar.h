#pragma once
// The strip of page thumbnails at the left screen edge in Board mode: a
// shell desktop toolbar that hides itself. It is a child of the board's
// window, so no window manager places or clamps it: closed, it is hidden
// beyond the board's left edge, and the pointer on the edge's two pixels
// slides it in; it slides out again once the pointer has left. It follows
// the document through the document's page-list and current-page callbacks.
// User-interface thread only.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/preview/CPreviewItemWnd.h"
#include "app/preview/PreviewLayout.h"
#include "board/model/BoardDocument.h"
#include "platform/ui/WindowImpl.h"

// Private messages to the bar, and the main dialog's answer to page moves.
inline constexpr UINT kPreviewSlideMessage = 0x8001;  // wParam non-zero: out; 0: in
inline constexpr UINT kPreviewToggleMessage = 0x8003;
inline constexpr UINT kPreviewAppBarMessage = 0xE000;

class CPreviewBar : public tamo::ui::WindowImpl {
public:
    using PageSelectedCallback = std::function<void(int32_t index)>;

    static constexpr int kBarWidthPixels = 200;
    // The board's left columns where the pointer opens the closed bar.
    static constexpr int kHoverEdgePixels = 2;
    static constexpr int kBottomGapPixels = 28;
    static constexpr UINT_PTR kHideTimerId = 100;
    static constexpr UINT kToggleHideMs = 4500;
    static constexpr UINT kPointerCheckMs = 500;

    CPreviewBar();
    ~CPreviewBar() override;

    // Made slid out as a child of the board's window: 200 pixels wide.
    HWND Create(HWND board);

    void SetDocument(BoardDocument* document);
    void SetPageSelectedCallback(PageSelectedCallback callback) { m_pageSelected = std::move(callback); }
    void SetNotifyWindow(HWND window) { m_notifyWindow = window; }

    void SelectItem(int32_t index);
    // The items made again for the document's pages, its current one
    // selected: for list changes the document does not report itself.
    void Reload();
    void Toggle();
    void SlideIn();
    void SlideOut();
    // A pointer move over the board's window (its WM_MOUSEMOVE): on the
    // hover edge with no button down, the closed bar slides in.
    void OnBoardPointerMove(WPARAM keys, LPARAM clientPoint);

    bool IsSlidIn() const { return m_slidIn; }
    bool IsAutoHide() const { return m_autoHide; }
    size_t ItemCount() const { return m_items.size(); }
    const CPreviewItemWnd& Item(size_t index) const { return *m_items[index]; }

private:
    void RegisterAppBar();
    void UnregisterAppBar();
    void OnAppBarNotify(WPARAM notification, LPARAM lParam);
    void SetAppBarPos();
    void RaiseOrLower();
    APPBARDATA AppBarData() const;

    void OnWindowPosChanged();
    void OnNcMouseMove();
    void OnHideTimer();
    void OnSizing(WPARAM edge, RECT* sizing);
    void OnScroll(int bar, WPARAM wParam);
    void OnLeftButtonDown(LPARAM lParam);
    void OnRightButtonUp(LPARAM lParam);
    void OnMenuCommand(UINT id);
    void OnPageListChanged(PageListChange change, int32_t index);
    // The item under a client point; -1 for none.
    int32_t ItemAt(LPARAM lParam) const;

    void Paint(HDC dc, const RECT& area);
    void Rebuild();
    void InsertItem(int32_t index);
    void UpdateContentSize();
    void Layout();
    void UpdateScrollBars();
    bool ScrollTo(PreviewScroll wanted);
    void MoveTo(int x, UINT showOrHide);
    int ClientWidth() const { return m_clientRect.right - m_clientRect.left; }
    int ClientHeight() const { return m_clientRect.bottom - m_clientRect.top; }

    PageSelectedCallback m_pageSelected;
    bool m_registered = false;
    bool m_leftEdge = true;
    bool m_autoHide = true;
    bool m_slidIn = false;
    int32_t m_screenWidth;
    int32_t m_screenHeight;
    PreviewContentSize m_content;
    PreviewScroll m_scroll;
    PreviewScroll m_scrollLimit;
    RECT m_windowRect{};
    RECT m_clientRect{};
    HWND m_notifyWindow = nullptr;
    std::vector<std::unique_ptr<CPreviewItemWnd>> m_items;
    BoardDocument* m_document = nullptr;
    int32_t m_menuIndex = -1;
};

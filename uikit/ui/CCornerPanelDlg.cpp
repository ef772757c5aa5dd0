/*
 * Lays out four buttons as a grid that fills the panel and turns a click on one into a corner
 * number for the notification window. The dialog is scaled once as it is initialised, and each
 * WM_SIZE fits the buttons to the client area again. Both the layout and the click handler count
 * from IDC_CORNER_TOP_LEFT, so the four ids must stay consecutive, in row order.
 */
#include "uikit/ui/CCornerPanelDlg.h"

#include "uikit/resource/ResourceIds.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Message;

namespace {

constexpr double kPanelDotsPerInch = 120.0;

}  // namespace

CCornerPanelDlg::CCornerPanelDlg() : Dialog(IDD_CORNER_PANEL)
{
    auto& map = Messages();
    map.OnMessage(WM_INITDIALOG, [this](Message&) {
        HINSTANCE module =
            tamo::ui::Module().FindResourceModule(MAKEINTRESOURCEW(IDD_CORNER_PANEL), RT_DIALOG);
        m_scaler.Scale(module, m_hwnd, IDD_CORNER_PANEL, kPanelDotsPerInch);
        return 1;
    });
    map.OnMessage(WM_SIZE, [this](Message& m) {
        LayOutButtons(LOWORD(m.lParam), HIWORD(m.lParam));
        return 0;
    });
    m_drag.Attach(map);
    map.OnCommandRange(IDC_CORNER_TOP_LEFT, IDC_CORNER_BOTTOM_RIGHT, [this](WORD, WORD id, HWND) {
        if (m_notify)
            ::SendMessageW(m_notify, WM_TAMO_PANEL_SCROLL, id - IDC_CORNER_TOP_LEFT, 0);
    });
    map.OnMessage(WM_SHOWWINDOW, [](Message&) { return 0; });
    // The controls still exist during WM_DESTROY, so they get their old font back before the
    // scaled one is deleted.
    map.OnMessage(WM_DESTROY, [this](Message& m) {
        m_scaler.Restore();
        m.handled = false;
        return 0;
    });
}

void CCornerPanelDlg::LayOutButtons(int width, int height)
{
    const int cellWidth = width / 2;
    const int cellHeight = height / 2;
    for (int corner = 0; corner < 4; ++corner) {
        HWND button = GetDlgItem(IDC_CORNER_TOP_LEFT + corner);
        // The remainder gives the column and the quotient the row: corner 2 lands in column 0, row
        // 1.
        if (button)
            ::MoveWindow(button, (corner % 2) * cellWidth, (corner / 2) * cellHeight, cellWidth, cellHeight,
                         TRUE);
    }
}

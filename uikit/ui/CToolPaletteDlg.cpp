/*
 * Turns the template's buttons into image buttons and forwards each pick to the owner window as a
 * WM_COMMAND. Initialisation scales the dialog and then wraps the items listed in the table.
 * Showing the palette hides the owner, and OnPick hides the palette again and decides whether the
 * owner comes back.
 */
#include "uikit/ui/CToolPaletteDlg.h"

#include "uikit/resource/ResourceIds.h"
#include "uikit/system/DibUtils.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Message;

namespace {

constexpr double kPaletteDotsPerInch = 120.0;
constexpr COLORREF kStripMask = RGB(0, 1, 2);
constexpr UINT kStripImageListFlags = ILC_COLORDDB;

struct PaletteButton {
    UINT id;
    WORD bitmap;
    int images;
};

constexpr PaletteButton kPaletteButtons[] = {
    {IDC_PALETTE_CAPTURE, IDB_PALETTE_CAPTURE, 1},
    {IDC_PALETTE_REGION, IDB_PALETTE_REGION, 1},
    {IDC_PALETTE_RETURN, IDB_PALETTE_RETURN, 1},
};

}  // namespace

CToolPaletteDlg::CToolPaletteDlg() : Dialog(IDD_TOOL_PALETTE)
{
    auto& map = Messages();
    map.OnMessage(WM_INITDIALOG, [this](Message&) { return OnInitDialog(); });
    // wParam is not tested, so this runs when the palette is hidden as well and hides the owner
    // then too.
    map.OnMessage(WM_SHOWWINDOW, [this](Message& m) {
        ::SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (HWND owner = Owner())
            ::ShowWindow(owner, SW_HIDE);
        m.handled = false;
        return 0;
    });
    m_drag.Attach(map);
    map.OnCommand(IDC_PALETTE_CAPTURE, BN_CLICKED, [this](WORD, WORD, HWND) { OnPick(IDC_CAPTURE, false); });
    map.OnCommand(IDC_PALETTE_REGION, BN_CLICKED,
                  [this](WORD, WORD, HWND) { OnPick(IDC_PALETTE_REGION, false); });
    map.OnCommand(IDC_PALETTE_RETURN, BN_CLICKED,
                  [this](WORD, WORD, HWND) { OnPick(IDC_PALETTE_RETURN, true); });
    map.OnCommand(IDCANCEL, [this](WORD, WORD, HWND) { OnPick(IDCANCEL, true); });
    map.OnMessage(WM_DESTROY, [this](Message& m) {
        m_scaler.Restore();
        m.handled = false;
        return 0;
    });
}

LRESULT CToolPaletteDlg::OnInitDialog()
{
    // The module is looked up by this template's id, so the scaler gets the one that holds the
    // template.
    HINSTANCE module = tamo::ui::Module().FindResourceModule(MAKEINTRESOURCEW(IDD_TOOL_PALETTE), RT_DIALOG);
    m_scaler.Scale(module, m_hwnd, IDD_TOOL_PALETTE, kPaletteDotsPerInch);
    for (const PaletteButton& row : kPaletteButtons) {
        HWND item = GetDlgItem(static_cast<int>(row.id));
        if (!item)
            continue;
        auto button = std::make_unique<CAlphaBitmapButton>(kAbsHoverMode | kAbsDoubleEdge);
        button->SetImageStripResource(row.bitmap, row.images, kStripMask, kStripImageListFlags);
        button->SetImageIndex(ButtonImage::Normal, 0);
        if (button->SubclassWindow(item))
            button->Init();
        // The object is kept even when subclassing fails; Button tests the handle before it asks
        // for a control id.
        m_buttons.push_back(std::move(button));
    }
    return TRUE;
}

CAlphaBitmapButton* CToolPaletteDlg::Button(UINT id) const
{
    for (const auto& button : m_buttons) {
        if (button->Handle() && static_cast<UINT>(button->GetDlgCtrlID()) == id)
            return button.get();
    }
    return nullptr;
}

void CToolPaletteDlg::OnPick(UINT command, bool backToBoard)
{
    // The palette must be hidden before the owner is shown, because the WM_SHOWWINDOW handler
    // hides the owner again.
    ShowWindow(SW_HIDE);
    HWND owner = Owner();
    if (!owner)
        return;
    // A capture pick is sent, so the owner has handled it before this returns, and it stays hidden
    // here. The other picks are posted and wait in the queue while the owner is shown.
    if (!backToBoard) {
        ::SendMessageW(owner, WM_COMMAND, command, 0);
        return;
    }
    ::PostMessageW(owner, WM_COMMAND, command, 0);
    ::ShowWindow(owner, SW_SHOW);
}

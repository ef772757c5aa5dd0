// The main dialog's toolbar: its picture buttons, the colour and width strips
// and the selected states.
#include <cstdint>

// The recording commands first: their socket headers go before windows.h.
#include "app/recording/CRecordingCommands.h"

#include "app/maindlg/CKMainDlg.h"
#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "uikit/system/DibUtils.h"
#include "app/startup/GlobalObjects.h"
#include "uikit/system/SystemUtils.h"
#include "platform/ui/AppModule.h"

namespace {

// Handed over as the mask colour with each strip. It differs slightly from pure black, so black
// pixels in a picture do not match it.
constexpr COLORREF kStripMask = RGB(0, 1, 2);
constexpr UINT kStripImageListFlags = ILC_COLORDDB;
// The image count of the strips set at run time, used to work out the width of one image. The
// table rows carry their own count, since the Menu strip has 4.
constexpr int kToolbarImages = 5;
// The key colour of the colour strip, as the DIB stores it (blue, green, red).
constexpr std::uint8_t kKeyBlue = 0x03;
constexpr std::uint8_t kKeyGreen = 0x02;
constexpr std::uint8_t kKeyRed = 0xFF;

// One toolbar button: its control id, the resource number of its strip, and how many equally wide
// images lie side by side in that strip.
struct ToolbarItem {
    UINT id;
    WORD bitmap;
    int images;
};

// One row per button, in the order the buttons are made.
constexpr ToolbarItem kToolbarItems[CKMainDlg::kToolbarButtons] = {
    {IDC_MENU_BUTTON, IDB_MENU, 4},
    {IDC_CAPTURE_SCREEN, IDB_CAPTURE_SCREEN, 5},
    {IDC_WINDOW_MODE, IDB_WINDOW_MODE, 5},
    {IDC_BOARD_MODE, IDB_BOARD_MODE, 5},
    {IDC_PREVIEW_TOGGLE, IDB_PREVIEW_TOGGLE, 5},
    {IDC_IMPORT_FILE, IDB_IMPORT_FILE, 5},
    {IDC_OPEN_FILE, IDB_OPEN_FILE, 5},
    {IDC_IMPORT_PICTURE, IDB_IMPORT_PICTURE, 5},
    {IDC_PAGE_UP, IDB_PAGE_UP, 5},
    {IDC_PAGE_DOWN, IDB_PAGE_DOWN, 5},
    {IDC_COLOR_1, IDB_COLOR, 5},
    {IDC_COLOR_2, IDB_COLOR, 5},
    {IDC_COLOR_3, IDB_COLOR, 5},
    {IDC_COLOR_4, IDB_COLOR, 5},
    {IDC_WIDTH_1, IDB_WIDTH_BASE + 1, 5},
    {IDC_WIDTH_2, IDB_WIDTH_BASE + 1, 5},
    {IDC_WIDTH_3, IDB_WIDTH_BASE + 1, 5},
    {IDC_PEN_POINTER, IDB_PEN_POINTER, 5},
    {IDC_PEN_PENCIL, IDB_PEN_PENCIL, 5},
    {IDC_PEN_BRUSH, IDB_PEN_BRUSH, 5},
    {IDC_PEN_SPEED, IDB_PEN_SPEED, 5},
    {IDC_PEN_MARKER, IDB_PEN_MARKER, 5},
    {IDC_TOOL_LINE, IDB_TOOL_LINE, 5},
    {IDC_TOOL_RECT, IDB_TOOL_RECT, 5},
    {IDC_TOOL_CIRCLE, IDB_TOOL_CIRCLE, 5},
    {IDC_TOOL_UNDERLINE, IDB_TOOL_UNDERLINE, 5},
    {IDC_TOOL_ERASER, IDB_TOOL_ERASER, 5},
    {IDC_ERASE_ALL, IDB_ERASE_ALL, 5},
    {IDC_UNDO, IDB_UNDO, 5},
    {IDC_MAGNIFIER, IDB_MAGNIFIER, 5},
    {IDC_CAMERA, IDB_CAMERA, 5},
    {IDC_RECORD, IDB_RECORD, 5},
    {IDC_STOP_RECORDING, IDB_STOP_RECORDING, 5},
    {IDC_PAUSE_RECORDING, IDB_PAUSE, 5},
    {IDC_NEW_PAGE, IDB_NEW_PAGE, 5},
    {IDC_SAVE_FILE, IDB_SAVE_FILE, 5},
};

// True for the four colour and three width buttons, whose pictures depend on the settings and are
// set by UpdateColorButtons and UpdateWidthButtons.
bool IsSlotButton(UINT id)
{
    for (UINT slot :
         {IDC_COLOR_1, IDC_COLOR_2, IDC_COLOR_3, IDC_COLOR_4, IDC_WIDTH_1, IDC_WIDTH_2, IDC_WIDTH_3})
        if (id == slot)
            return true;
    return false;
}

// Gives the width of one image, or 0 for a null strip or one that cannot be measured. The division
// drops a remainder: a strip 200 pixels wide with 5 images gives 40, and so does one of 203. The
// count must not be zero.
int StripImageWidth(HBITMAP strip, int images)
{
    BITMAP info{};
    return strip && GetObjectW(strip, sizeof info, &info) ? info.bmWidth / images : 0;
}

}  // namespace

// Makes one button object per table row and attaches it to its control. The rule the rest of the
// toolbar code depends on is that m_buttons[i] belongs to kToolbarItems[i].
void CKMainDlg::InitToolbarButtons()
{
    // Starting from an empty list keeps the indices in step with the table if this runs again.
    m_buttons.clear();
    for (const ToolbarItem& row : kToolbarItems) {
        auto button = std::make_unique<CAlphaBitmapButton>();
        CAlphaBitmapButton& b = *button;
        // Added before the control is looked up, so that a row without a control still takes its
        // place and the later rows keep their index. The reference b stays valid, as moving the
        // pointer does not move the button.
        m_buttons.push_back(std::move(button));
        HWND control = GetDlgItem(static_cast<int>(row.id));
        if (!control)
            continue;
        // The Menu button has no tooltip (its id names a string of the error box).
        if (row.id != IDC_MENU_BUTTON)
            b.SetTooltipText(tamo::ui::Module().LoadString(row.id));
        // The colour and width strips are made for the slots' settings
        // below: their plain strips would only be replaced.
        if (!IsSlotButton(row.id))
            b.SetImageStripResource(row.bitmap, row.images, kStripMask, kStripImageListFlags);
        // The dialog draws what lies behind the button, through PaintBackground.
        b.SetBackgroundPainter(this);
        b.SetTooltipStyle(TTS_ALWAYSTIP);
        // Init runs only once the button is attached to its window.
        if (b.SubclassWindow(control))
            b.Init();
        b.SetToolbarImageIndices();
        b.SetTransparent(true);
        b.SetExtendedStyle(kAbsHoverMode);
    }
    // Called after the loop because both updates find their buttons through m_buttons, which must
    // be complete by then.
    UpdateColorButtons();
    UpdateWidthButtons();
    // A slot whose strip for its setting could not be made shows the plain one.
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        // Both updates stop at the first strip they cannot make, so the slots after it can be
        // without images too. This pass covers those as well.
        if (IsSlotButton(kToolbarItems[i].id) && m_buttons[i]->ImageCount() == 0)
            m_buttons[i]->SetImageStripResource(kToolbarItems[i].bitmap, kToolbarItems[i].images, kStripMask,
                                                kStripImageListFlags);
    }
}

// Searches the table by id and returns the button at the same index. The result is null for an id
// without a row, such as IDC_TOOL_HANDWRITE, and before the buttons are made, so callers must test
// it. A button can be found even though its control does not exist.
CAlphaBitmapButton* CKMainDlg::FindToolbarButton(UINT id) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (kToolbarItems[i].id == id)
            return m_buttons[i].get();
    }
    return nullptr;
}

// Loads a fresh copy of the colour strip and repaints its key-coloured pixels in the given colour.
// Returns null on failure; otherwise the caller owns the bitmap and must delete it.
HBITMAP CKMainDlg::MakeColorBitmap(COLORREF colour)
{
    void* bits = nullptr;
    bool is32Bit = false;
    HMODULE module = tamo::ui::Module().GetResourceInstance();
    HBITMAP strip = LoadDibSectionFromResource(module ? module : GetModuleHandleW(nullptr),
                                               MAKEINTRESOURCEA(IDB_COLOR), &bits, &is32Bit);
    if (!strip)
        return nullptr;
    BITMAP info{};
    // The loop below steps four bytes per pixel, so a strip of another depth is refused: walking
    // it that way would run past its end.
    if (!is32Bit || !bits || !GetObjectW(strip, sizeof info, &info)) {
        DeleteObject(strip);
        return nullptr;
    }
    auto* pixel = static_cast<std::uint8_t*>(bits);
    // The height can be negative for a picture stored top down, so its size alone counts. Rows of
    // 32-bit pixels have no padding, which lets one pointer walk the whole picture: 200 by 40
    // gives 8000 pixels.
    const size_t count = static_cast<size_t>(info.bmWidth) *
                         static_cast<size_t>(info.bmHeight < 0 ? -info.bmHeight : info.bmHeight);
    // Only an exact match is replaced, and the fourth byte is left as it was. For RGB(0, 128, 255)
    // the bytes 03 02 FF become FF 80 00.
    for (size_t i = 0; i < count; ++i, pixel += 4) {
        if (pixel[0] == kKeyBlue && pixel[1] == kKeyGreen && pixel[2] == kKeyRed) {
            pixel[0] = GetBValue(colour);
            pixel[1] = GetGValue(colour);
            pixel[2] = GetRValue(colour);
        }
    }
    return strip;
}

// The width itself picks the picture: a width of 3 loads resource IDB_WIDTH_BASE + 3. The caller
// deletes the result.
HBITMAP CKMainDlg::LoadWidthBitmap(int width)
{
    return LoadBitmapResource(static_cast<WORD>(IDB_WIDTH_BASE + width));
}

// Takes over the strip: it is deleted whether or not a button has this id, so the caller must not
// use it afterwards. A null strip leaves the button as it is.
void CKMainDlg::GiveStrip(UINT id, HBITMAP strip)
{
    if (!strip)
        return;
    if (CAlphaBitmapButton* button = FindToolbarButton(id))
        button->SetImageStrip(strip, StripImageWidth(strip, kToolbarImages), kStripMask,
                              kStripImageListFlags);
    DeleteObject(strip);
}

// Gives each colour slot a strip in its colour from the settings. The order of ids must match the
// order of m_penColors.
void CKMainDlg::UpdateColorButtons()
{
    const UINT ids[] = {IDC_COLOR_1, IDC_COLOR_2, IDC_COLOR_3, IDC_COLOR_4};
    for (size_t slot = 0; slot < std::size(ids); ++slot) {
        HBITMAP strip = MakeColorBitmap(Settings().m_penColors[slot]);
        if (!strip)
            return;
        // A missing button is skipped, but the strip made for it must still be deleted below.
        if (CAlphaBitmapButton* button = FindToolbarButton(ids[slot]))
            button->SetImageStrip(strip, StripImageWidth(strip, kToolbarImages), kStripMask,
                                  kStripImageListFlags);
        DeleteObject(strip);
    }
}

void CKMainDlg::UpdateWidthButtons()
{
    const UINT ids[] = {IDC_WIDTH_1, IDC_WIDTH_2, IDC_WIDTH_3};
    for (size_t slot = 0; slot < std::size(ids); ++slot) {
        // The loop matches slots to m_penWidths by index. If a width has no picture, the function
        // ends and this slot and the later ones keep the strips they had.
        HBITMAP strip = LoadWidthBitmap(static_cast<int>(Settings().m_penWidths[slot]));
        if (!strip)
            return;
        if (CAlphaBitmapButton* button = FindToolbarButton(ids[slot]))
            button->SetImageStrip(strip, StripImageWidth(strip, kToolbarImages), kStripMask,
                                  kStripImageListFlags);
        DeleteObject(strip);
    }
}

// Gathers the state CommandState judges by. A part of the dialog that does not exist yet gives a
// neutral value, so this can be called early.
ProgramState CKMainDlg::CurrentProgramState() const
{
    ProgramState state;
    state.mode = m_mode;
    if (m_recordingCommands) {
        state.recording = m_recordingCommands->IsRecording();
        // A pause counts only while a recording runs, so a leftover pause flag cannot mark the
        // pause button as selected.
        state.recordingPaused = state.recording && m_recordingCommands->IsPaused();
        state.recordingUsesCamera = m_recordingCommands->IsCameraRecording();
    }
    state.cameraEnabled = Settings().m_cameraEnabled;
    state.windows5OrLater = IsWindows5OrLater();
    state.slideShowRunning = m_slideShow;
    // No document means 0 pages, not the struct's default of 1, which disables deleting a page.
    state.pageCount = m_document ? m_document->GetPageCount() : 0;
    state.pageLimit = Settings().m_pageLimit;
    state.canUndo = m_page && m_page->CanUndo();
    state.zoom = m_boardCanvas ? m_boardCanvas->GetZoom() : 1;
    state.toolId = m_toolId;
    state.penId = m_penId;
    state.colorSlot = m_colorSlot;
    state.widthSlot = m_widthSlot;
    return state;
}

// Brings the canvas and the buttons in line with the current state: tool first, then visibility
// and enabling, then selection.
void CKMainDlg::UpdateUIState()
{
    if (m_canvas)
        HandToolAndPenToCanvas();
    // Refreshed before CurrentProgramState, which copies this flag; the other way round the page
    // buttons would lag one update behind the slide show.
    m_slideShow = FindSlideShowWindow() != nullptr;
    const CommandState state(CurrentProgramState());
    for (UINT id : CommandState::GovernedIds()) {
        m_updater.Show(id, state.IsVisible(id));
        m_updater.Enable(id, state.IsEnabled(id));
    }
    UpdateSelectedButtons(state);
}

// Sets the selected look of the pen, tool, pause and slot buttons in each mode, but that of the
// magnifier in Board mode only. Ids without a toolbar button are skipped.
void CKMainDlg::UpdateSelectedButtons(const CommandState& state)
{
    for (UINT id : CommandState::SelectableIds()) {
        if (CAlphaBitmapButton* button = FindToolbarButton(id))
            button->SetSelected(state.IsSelected(id));
    }
    for (UINT id :
         {IDC_COLOR_1, IDC_COLOR_2, IDC_COLOR_3, IDC_COLOR_4, IDC_WIDTH_1, IDC_WIDTH_2, IDC_WIDTH_3}) {
        if (CAlphaBitmapButton* button = FindToolbarButton(id))
            button->SetSelected(state.IsSelected(id));
    }
    if (m_mode != MainMode::Board)
        return;
    // The magnifier shows the zoomed picture while the board is magnified.
    CAlphaBitmapButton* magnifier = FindToolbarButton(IDC_MAGNIFIER);
    // The button's own selected flag records which picture it shows, so the strip is loaded only
    // when the zoom state changes, not at each update.
    const bool zoomed = state.IsSelected(IDC_MAGNIFIER);
    if (!magnifier || magnifier->GetSelected() == zoomed)
        return;
    if (HBITMAP strip = LoadBitmapResource(zoomed ? IDB_MAGNIFIER_ZOOMED : IDB_MAGNIFIER)) {
        magnifier->SetImageStrip(strip, StripImageWidth(strip, kToolbarImages), kStripMask,
                                 kStripImageListFlags);
        DeleteObject(strip);
    }
    magnifier->SetSelected(zoomed);
}

void CKMainDlg::ResetButtonBackgrounds()
{
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
    for (const auto& button : m_buttons) {
        // Buttons without a window must be skipped: InvalidateRect with a null handle would redraw
        // the windows of the whole desktop.
        if (button->Handle())
            ::InvalidateRect(button->Handle(), nullptr, FALSE);
    }
}

// Turns the target's place into an offset within the parent and calls the overload that takes a
// point. Both rectangles must use the same coordinates: a parent at (100, 50) and a target at
// (140, 60) give (40, 10).
void CKMainDlg::PaintBackground(HDC dc, const RECT& parentRect, const RECT& targetRect)
{
    PaintBackground(dc, parentRect,
                    POINT{targetRect.left - parentRect.left, targetRect.top - parentRect.top});
}

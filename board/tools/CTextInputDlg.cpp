/*
 * Runs the text tool's input window: it prepares the template's controls, turns their
 * notifications into stored state and calls the owner back. OnInitDialog builds everything once
 * the window exists; OnStyle, OnAlignment and OnSizeChange store their new value before they call
 * out, so a callback reads the current state. The text and the face are not tracked but read from
 * the controls by GetText and GetFontName. WM_DESTROY clears the child handles, after which these
 * two fall back to empty text and the face read last.
 */
#include "board/tools/CTextInputDlg.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "uikit/resource/ResourceIds.h"
#include "uikit/system/DibUtils.h"
#include "board/elements/TextElem.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Message;

namespace {

constexpr COLORREF kStripMask = RGB(0, 1, 2);
constexpr UINT kStripImageListFlags = 0xFE;
// A button made before its row is set up, and the style it ends with.
constexpr DWORD kNewButtonStyle = kAbsSingleEdge | kAbsSizeToImage;
constexpr DWORD kReadyButtonStyle = kAbsHoverMode;
constexpr int kFullStateImages = 4;

// One picture button: its control id, which is also the id of its tooltip string, and a bitmap
// that holds the given number of equally wide pictures side by side.
struct StripButton {
    UINT id;
    WORD bitmap;
    int images;
};

constexpr StripButton kStripButtons[] = {
    {IDC_TEXT_BOLD, IDB_TEXT_BOLD, 5},           {IDC_TEXT_ITALIC, IDB_TEXT_ITALIC, 5},
    {IDC_TEXT_UNDERLINE, IDB_TEXT_UNDERLINE, 5}, {IDC_TEXT_LEFT, IDB_TEXT_LEFT, 5},
    {IDC_TEXT_CENTER, IDB_TEXT_CENTER, 5},       {IDC_TEXT_RIGHT, IDB_TEXT_RIGHT, 5},
};

constexpr int kFontSizes[] = {8, 9, 10, 11, 12, 13, 14, 16, 18, 22, 24, 28, 32, 36, 42, 48, 56, 64, 72};

constexpr DWORD kFontListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN |
                                 CBS_OWNERDRAWFIXED | CBS_SORT | CBS_HASSTRINGS;

}  // namespace

CTextInputDlg::CTextInputDlg() : Dialog(IDD_TEXT_INPUT)
{
    auto& map = Messages();
    map.OnMessage(WM_INITDIALOG, [this](Message&) { return OnInitDialog(); });
    map.OnMessage(WM_SHOWWINDOW, [this](Message& m) {
        if (m.wParam != 0)
            ::SetFocus(m_edit);
        m.handled = false;
        return 0;
    });
    // The handles are cleared so that GetText and ClearText return early once the edit field is
    // gone. The button objects, style, alignment and size stay in the object.
    map.OnMessage(WM_DESTROY, [this](Message& m) {
        m_scaler.Restore();
        m_edit = nullptr;
        m_sizeList = nullptr;
        if (m_fontList.IsWindow())
            m_fontList.DestroyWindow();
        m.handled = false;
        return 0;
    });
    map.OnCommand(IDC_TEXT_BOLD, BN_CLICKED,
                  [this](WORD, WORD, HWND) { OnStyle(IDC_TEXT_BOLD, kTextStyleBold); });
    map.OnCommand(IDC_TEXT_ITALIC, BN_CLICKED,
                  [this](WORD, WORD, HWND) { OnStyle(IDC_TEXT_ITALIC, kTextStyleItalic); });
    map.OnCommand(IDC_TEXT_UNDERLINE, BN_CLICKED,
                  [this](WORD, WORD, HWND) { OnStyle(IDC_TEXT_UNDERLINE, kTextStyleUnderline); });
    map.OnCommand(IDC_TEXT_LEFT, BN_CLICKED,
                  [this](WORD, WORD, HWND) { OnAlignment(IDC_TEXT_LEFT, TextAlignment::Left); });
    map.OnCommand(IDC_TEXT_CENTER, BN_CLICKED,
                  [this](WORD, WORD, HWND) { OnAlignment(IDC_TEXT_CENTER, TextAlignment::Center); });
    map.OnCommand(IDC_TEXT_RIGHT, BN_CLICKED,
                  [this](WORD, WORD, HWND) { OnAlignment(IDC_TEXT_RIGHT, TextAlignment::Right); });
    map.OnCommand(IDC_TEXT_FONT, CBN_SELCHANGE, [this](WORD, WORD, HWND) { Call(m_callbacks.fontChanged); });
    map.OnCommand(IDC_TEXT_SIZE, CBN_SELCHANGE, [this](WORD, WORD, HWND) { OnSizeChange(); });
    map.OnCommand(IDC_TEXT_EDIT, EN_CHANGE, [this](WORD, WORD, HWND) { Call(m_callbacks.textChanged); });
    map.OnCommand(IDC_TEXT_DONE, BN_CLICKED, [this](WORD, WORD, HWND) { Call(m_callbacks.done); });
    // Enter in a one-line field of this tool window must not close it: the
    // typed text would go with it.
    map.OnCommand(IDOK, [](WORD, WORD, HWND) {});
    map.ReflectNotifications();
}

CTextInputDlg::~CTextInputDlg() = default;

HWND CTextInputDlg::Create(HWND owner)
{
    return Dialog::Create(owner);
}

void CTextInputDlg::Call(const std::function<void()>& callback)
{
    if (callback)
        callback();
}

LRESULT CTextInputDlg::OnInitDialog()
{
    HINSTANCE module = tamo::ui::Module().FindResourceModule(MAKEINTRESOURCEW(IDD_TEXT_INPUT), RT_DIALOG);
    // Scaling goes first because SetUpFontList copies the placeholder's rectangle as it then
    // stands.
    m_scaler.Scale(module, m_hwnd, IDD_TEXT_INPUT, kDotsPerInch);
    m_edit = GetDlgItem(IDC_TEXT_EDIT);
    SetUpButtons(module);
    SetUpFontList();
    SetUpSizes();
    return TRUE;
}

void CTextInputDlg::SetUpButtons(HINSTANCE module)
{
    for (const StripButton& row : kStripButtons) {
        // A strip 100 pixels wide with 5 images gives pictures 20 wide.
        const int imageWidth = GetBitmapResourceWidth(row.bitmap) / row.images;
        HWND control = GetDlgItem(static_cast<int>(row.id));
        if (control == nullptr)
            continue;
        // The slot is filled the first time and reused if the window is created again, so a
        // pointer from Button stays valid as long as the dialog object.
        std::unique_ptr<CAlphaBitmapButton>& button = m_buttons[row.id];
        if (!button)
            button = std::make_unique<CAlphaBitmapButton>(kNewButtonStyle);
        const std::wstring tooltip = tamo::ui::Module().LoadString(row.id);
        if (!tooltip.empty())
            button->SetTooltipText(tooltip);
        HBITMAP strip = LoadDibSectionFromResource(module ? module : GetModuleHandleW(nullptr),
                                                   MAKEINTRESOURCEA(row.bitmap), nullptr, nullptr);
        if (strip != nullptr)
            button->SetImageStrip(strip, imageWidth, kStripMask, kStripImageListFlags);
        if (button->SubclassWindow(control))
            button->Init();
        button->SetImageIndex(ButtonImage::Normal, 0);
        // Pictures 0 to 3 are normal, pushed, hover and disabled; a row with fewer than four keeps
        // the normal one alone.
        if (row.images >= kFullStateImages) {
            button->SetImageIndex(ButtonImage::Pushed, 1);
            button->SetImageIndex(ButtonImage::Hover, 2);
            button->SetImageIndex(ButtonImage::Disabled, 3);
            button->SetTransparent(true);
        }
        button->SetExtendedStyle(kReadyButtonStyle);
        if (strip != nullptr)
            DeleteObject(strip);
    }
}

void CTextInputDlg::SetUpFontList()
{
    HWND placeholder = GetDlgItem(IDC_TEXT_FONT);
    if (placeholder == nullptr)
        return;
    // The rectangle must be read before the placeholder is destroyed; it comes in screen
    // coordinates and is mapped to client ones as two points.
    RECT rect{};
    ::GetWindowRect(placeholder, &rect);
    ::DestroyWindow(placeholder);
    ::MapWindowPoints(HWND_DESKTOP, m_hwnd, reinterpret_cast<POINT*>(&rect), 2);
    // A drop-down combo's creation height includes its list: a box from 10 to 34 is created with
    // its bottom at 184.
    rect.bottom += kFontListDropHeight;
    // Must precede Create, which already triggers the first measuring.
    m_fontList.SetItemHeight(CFontComboBox::kMeasureDefaultFont);
    // The list takes over the placeholder's id, so the CBN_SELCHANGE route set in the constructor
    // applies to it. The selection that follows searches from the top for the first entry starting
    // with the prefix and sends no CBN_SELCHANGE.
    m_fontList.Create(m_hwnd, rect, kFontListStyle, IDC_TEXT_FONT);
    ::SendMessageA(m_fontList.Handle(), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(kDefaultFacePrefix));
}

void CTextInputDlg::SetUpSizes()
{
    m_sizeList = GetDlgItem(IDC_TEXT_SIZE);
    char text[16];
    for (int size : kFontSizes) {
        std::snprintf(text, sizeof text, "%d", size);
        ::SendMessageA(m_sizeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    std::snprintf(text, sizeof text, "%d", kDefaultFontSize);
    ::SendMessageA(m_sizeList, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    // Selecting by message sends no CBN_SELCHANGE, so OnSizeChange does not run and the size is
    // set by hand.
    m_size = kDefaultFontSize;
}

CAlphaBitmapButton* CTextInputDlg::Button(UINT id)
{
    const auto found = m_buttons.find(id);
    return found == m_buttons.end() ? nullptr : found->second.get();
}

void CTextInputDlg::OnStyle(UINT id, uint32_t bit)
{
    CAlphaBitmapButton* button = Button(id);
    if (button == nullptr)
        return;
    // Button and bit flip together: with bold set, a second click clears both. They agree as long
    // as nothing else changes just one of them.
    button->SetSelected(!button->GetSelected());
    m_style ^= bit;
    Call(m_callbacks.fontChanged);
}

void CTextInputDlg::OnAlignment(UINT id, TextAlignment alignment)
{
    if (Button(id) == nullptr)
        return;
    // The clicked button ends up selected and the other two do not, as in a radio group. Clicking
    // the current alignment again still calls the owner.
    for (UINT other : {IDC_TEXT_LEFT, IDC_TEXT_CENTER, IDC_TEXT_RIGHT}) {
        if (CAlphaBitmapButton* button = Button(other))
            button->SetSelected(other == id);
    }
    m_alignment = static_cast<int32_t>(alignment);
    Call(m_callbacks.alignmentChanged);
}

void CTextInputDlg::OnSizeChange()
{
    // CBN_SELCHANGE arrives before the edit part shows the new choice, so the text is taken from
    // the list entry.
    const LRESULT index = ::SendMessageA(m_sizeList, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return;
    const LRESULT length = ::SendMessageA(m_sizeList, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0)
        return;
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(m_sizeList, CB_GETLBTEXT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(text.data()));
    // atoi gives 0 for text without a leading number; the old size then stays and the owner hears
    // nothing.
    const int size = std::atoi(text.data());
    if (size == 0)
        return;
    m_size = size;
    Call(m_callbacks.fontChanged);
}

std::string CTextInputDlg::GetText() const
{
    if (m_edit == nullptr)
        return {};
    const int length = GetWindowTextLengthA(m_edit);
    if (length <= 0)
        return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    // The length reported earlier can exceed the real text, so the string is cut to the count
    // actually copied.
    const int copied = GetWindowTextA(m_edit, buffer.data(), length + 1);
    return std::string(buffer.data(), static_cast<size_t>(copied > 0 ? copied : 0));
}

void CTextInputDlg::ClearText()
{
    if (m_edit != nullptr)
        SetWindowTextA(m_edit, "");
}

std::string CTextInputDlg::GetFontName()
{
    if (!m_fontList.IsWindow())
        return m_fontName;
    const LRESULT index = m_fontList.SendMessage(CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return m_fontName;
    // Entries come from the font enumeration, but an entry longer than a
    // face name can be must not overrun the buffer.
    const LRESULT length = m_fontList.SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // A name of 31 characters fits with its zero; one of 32 is refused.
    if (length < 0 || static_cast<size_t>(length) >= kFaceNameChars)
        return m_fontName;
    char face[kFaceNameChars] = {};
    ::SendMessageA(m_fontList.Handle(), CB_GETLBTEXT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(face));
    m_fontName = face;
    return m_fontName;
}

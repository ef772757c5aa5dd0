/*
 * Shows popup menus with the bar window as their menu owner, so that their drawing messages arrive
 * here. When a popup opens, the owner updates it first, then its items are recorded in m_items and
 * switched to owner-draw with the record's address as item data. Measure and draw messages find
 * the record through that address. When tracking ends, GiveBackItems restores the items and drops
 * the records. LoadImages fills the command-to-image map, which is read as items are taken over,
 * so it has to run before a menu opens to affect it.
 */
#include "platform/ui/CommandBar.h"

#include <algorithm>

#include "platform/ui/AppModule.h"
#include "platform/ui/ToolbarResource.h"

namespace tamo::ui {

namespace {

// Resource type of toolbar resources.
const LPCWSTR kToolbarResourceType = MAKEINTRESOURCEW(241);

constexpr int kImagePad = 3;  // around an image in the image column
constexpr int kTextGap = 6;   // between image column and text, and before the shortcut
constexpr int kSeparatorHeight = 8;

}  // namespace

CommandBar::CommandBar() : WindowImpl(WindowClass::Superclass(L"TamoCommandBar", TOOLBARCLASSNAMEW))
{
    Messages().OnMessage(WM_INITMENUPOPUP, [this](Message& m) {
        // The owner sets enabled and checked states first; the items are drawn
        // from them.
        ForwardToOwner(m);
        TakeOverItems(reinterpret_cast<HMENU>(m.wParam));
        return 0;
    });
    Messages().OnMessage(WM_MEASUREITEM, [this](Message& m) -> LRESULT {
        auto& measure = *reinterpret_cast<MEASUREITEMSTRUCT*>(m.lParam);
        // CtlType is tested first because itemData means something else for other control types; a
        // menu item without a record here is left to the owner.
        const MenuItem* item = measure.CtlType == ODT_MENU ? OurItem(measure.itemData) : nullptr;
        if (!item)
            return ForwardToOwner(m);
        MeasureMenuItem(measure, *item);
        return TRUE;
    });
    Messages().OnMessage(WM_DRAWITEM, [this](Message& m) -> LRESULT {
        const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam);
        const MenuItem* item = draw.CtlType == ODT_MENU ? OurItem(draw.itemData) : nullptr;
        if (!item)
            return ForwardToOwner(m);
        DrawMenuItem(draw, *item);
        return TRUE;
    });
    // These go on unchanged and the owner's result comes back as the bar's own, which WM_MENUCHAR
    // needs since its return value tells the menu what to do.
    for (UINT message : {UINT(WM_COMMAND), UINT(WM_MENUSELECT), UINT(WM_UNINITMENUPOPUP),
                         UINT(WM_ENTERMENULOOP), UINT(WM_EXITMENULOOP), UINT(WM_MENUCHAR)}) {
        Messages().OnMessage(message, [this](Message& m) { return ForwardToOwner(m); });
    }
}

CommandBar::~CommandBar()
{
    if (m_images)
        ::ImageList_Destroy(m_images);
    if (m_menuFont)
        ::DeleteObject(m_menuFont);
}

HWND CommandBar::Create(HWND parent, DWORD style)
{
    m_owner = parent;
    const RECT none = {};
    return WindowImpl::Create(parent, none, nullptr, style);
}

LRESULT CommandBar::ForwardToOwner(const Message& m)
{
    return m_owner ? ::SendMessageW(m_owner, m.id, m.wParam, m.lParam) : 0;
}

bool CommandBar::LoadImages(UINT toolbarId, COLORREF maskColour)
{
    HINSTANCE module = Module().FindResourceModule(MAKEINTRESOURCEW(toolbarId), kToolbarResourceType);
    if (!module)
        return false;
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(toolbarId), kToolbarResourceType);
    const std::optional<ToolbarLayout> layout = ParseToolbarResource(
        ::LockResource(::LoadResource(module, resource)), ::SizeofResource(module, resource));
    if (!layout)
        return false;
    HBITMAP strip = static_cast<HBITMAP>(
        ::LoadImageW(module, MAKEINTRESOURCEW(toolbarId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!strip)
        return false;

    const int width = static_cast<int>(layout->imageWidth);
    const int height = static_cast<int>(layout->imageHeight);
    HIMAGELIST images = ::ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 0, 4);
    // ImageList_AddMasked copies the pixels and returns the index of the first new image or -1, so
    // the strip can be deleted either way.
    const bool added = images && ::ImageList_AddMasked(images, strip, maskColour) >= 0;
    ::DeleteObject(strip);
    if (!added) {
        if (images)
            ::ImageList_Destroy(images);
        return false;
    }
    // The old list is replaced only now that everything has loaded; a failed call leaves the
    // earlier images and their map in use.
    if (m_images)
        ::ImageList_Destroy(m_images);
    m_images = images;
    m_imageSize = {width, height};
    m_imageOfCommand.clear();
    const int imageCount = ::ImageList_GetImageCount(m_images);
    // Images are numbered by button, skipping separators: ids 101, 0, 102 map 101 to image 0 and
    // 102 to image 1.
    int image = 0;
    for (unsigned id : layout->commandIds) {
        if (id == 0)
            continue;  // separator: no image
        // A strip with fewer pictures than buttons leaves the remaining commands without an image.
        if (image == imageCount)
            break;
        m_imageOfCommand[id] = image++;
    }
    return true;
}

int CommandBar::ImageOf(UINT commandId) const
{
    auto found = m_imageOfCommand.find(commandId);
    return found == m_imageOfCommand.end() ? -1 : found->second;
}

// TPM_RETURNCMD is masked out because with it the choice would come back as the return value and
// no WM_COMMAND would be sent. The result tells only whether the menu was shown, not whether a
// command was chosen.
bool CommandBar::TrackPopupMenu(HMENU menu, UINT flags, int x, int y)
{
    if (!m_hwnd || !menu)
        return false;
    // The bar owns the menu while it shows, so that the drawing messages come
    // here; commands and notifications go on to the owner.
    const BOOL shown = ::TrackPopupMenu(menu, flags & ~TPM_RETURNCMD, x, y, 0, m_hwnd, nullptr);
    GiveBackItems();
    return shown != FALSE;
}

// Runs when a popup opens, submenus included. One reopened during the same tracking keeps its
// first records: its items now carry MFT_OWNERDRAW and are passed over, so the saved type and data
// stay the original ones.
void CommandBar::TakeOverItems(HMENU popup)
{
    const int count = ::GetMenuItemCount(popup);
    for (int position = 0; position < count; ++position) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_DATA | MIIM_SUBMENU;
        if (!::GetMenuItemInfoW(popup, static_cast<UINT>(position), TRUE, &info))
            continue;
        // Asked again with a buffer of the length the first answer gave, so
        // that no text is cut when it is put back.
        std::wstring text(info.cch + 1, L'\0');
        info.dwTypeData = text.data();
        info.cch = static_cast<UINT>(text.size());
        if (!::GetMenuItemInfoW(popup, static_cast<UINT>(position), TRUE, &info))
            continue;
        text.resize(info.cch);
        // Items that are already owner-drawn belong to the owner.
        if (info.fType & (MFT_OWNERDRAW | MFT_BITMAP))
            continue;

        MenuItem item;
        item.menu = popup;
        item.position = static_cast<UINT>(position);
        item.id = info.wID;
        item.text = std::move(text);
        item.separator = (info.fType & MFT_SEPARATOR) != 0;
        item.subMenu = info.hSubMenu;
        item.originalType = info.fType;
        item.originalData = info.dwItemData;
        item.image = item.separator || item.subMenu ? -1 : ImageOf(item.id);
        m_items.push_back(item);

        MENUITEMINFOW drawn = {};
        drawn.cbSize = sizeof(drawn);
        drawn.fMask = MIIM_FTYPE | MIIM_DATA;
        drawn.fType = info.fType | MFT_OWNERDRAW;
        // The address must be that of the element in the deque, not of the local item; push_back
        // on a deque leaves earlier elements where they are.
        drawn.dwItemData = reinterpret_cast<ULONG_PTR>(&m_items.back());
        ::SetMenuItemInfoW(popup, static_cast<UINT>(position), TRUE, &drawn);
    }
}

void CommandBar::GiveBackItems()
{
    // Items are found again by position, so the order within a popup has to stay the same while it
    // is tracked.
    for (MenuItem& item : m_items) {
        // A popup destroyed in the meantime has nothing to restore.
        if (!::IsMenu(item.menu))
            continue;
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        // A separator has no text, so its string is left alone.
        info.fMask = MIIM_FTYPE | MIIM_DATA | (item.separator ? 0 : MIIM_STRING);
        info.fType = item.originalType;
        info.dwItemData = item.originalData;
        info.dwTypeData = item.text.data();
        ::SetMenuItemInfoW(item.menu, item.position, TRUE, &info);
    }
    m_items.clear();
}

const CommandBar::MenuItem* CommandBar::OurItem(ULONG_PTR itemData) const
{
    // The value is compared and not dereferenced, since another item's data could be any number.
    for (const MenuItem& item : m_items) {
        if (reinterpret_cast<ULONG_PTR>(&item) == itemData)
            return &item;
    }
    return nullptr;
}

HFONT CommandBar::MenuFont()
{
    if (!m_menuFont) {
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = sizeof(metrics);
        if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
            m_menuFont = ::CreateFontIndirectW(&metrics.lfMenuFont);
        }
    }
    // The stock font is not stored in m_menuFont, so the destructor deletes only a font created
    // here and the next call tries again.
    return m_menuFont ? m_menuFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

bool CommandBar::MeasureMenuItem(MEASUREITEMSTRUCT& measure, const MenuItem& item)
{
    if (item.separator) {
        measure.itemWidth = 0;
        measure.itemHeight = kSeparatorHeight;
        return true;
    }
    HDC dc = ::GetDC(m_hwnd);
    HGDIOBJ oldFont = ::SelectObject(dc, MenuFont());
    RECT label = {};
    ::DrawTextW(dc, item.text.c_str(), -1, &label, DT_SINGLELINE | DT_CALCRECT | DT_EXPANDTABS);
    TEXTMETRICW metrics = {};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_hwnd, dc);

    // With the default 16 by 15 images the column is 22 wide, so a text 100 wide gives 22 + 6 +
    // 100 + 12 = 140. A font height of 15 gives max(19, 21) = 21.
    const int imageColumn = m_imageSize.cx + 2 * kImagePad;
    measure.itemWidth = static_cast<UINT>(imageColumn + kTextGap + (label.right - label.left) + 2 * kTextGap);
    measure.itemHeight =
        static_cast<UINT>(std::max<int>(metrics.tmHeight + 4, m_imageSize.cy + 2 * kImagePad));
    return true;
}

bool CommandBar::DrawMenuItem(const DRAWITEMSTRUCT& draw, const MenuItem& item)
{
    HDC dc = draw.hDC;
    RECT rect = draw.rcItem;
    if (item.separator) {
        ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_MENU));
        // Only the top edge is drawn, so the rectangle's top at mid-height places the line: at 4
        // in an item from 0 to 8.
        RECT line = {rect.left + kImagePad, (rect.top + rect.bottom) / 2, rect.right - kImagePad,
                     rect.bottom};
        ::DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        return true;
    }

    const bool selected = (draw.itemState & ODS_SELECTED) != 0;
    const bool disabled = (draw.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    const bool checked = (draw.itemState & ODS_CHECKED) != 0;
    ::FillRect(dc, &rect, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));

    const int imageColumn = m_imageSize.cx + 2 * kImagePad;
    RECT imageBox = {rect.left, rect.top, rect.left + imageColumn, rect.bottom};
    const int imageX = imageBox.left + kImagePad;
    // Centres the image: in a row from 0 to 21 an image 15 high starts at 3.
    const int imageY = (rect.top + rect.bottom - m_imageSize.cy) / 2;
    if (item.image >= 0 && m_images) {
        // A checked command with an image shows a sunken frame round it in place of the check
        // mark.
        if (checked)
            ::DrawEdge(dc, &imageBox, BDR_SUNKENOUTER, BF_RECT);
        ::ImageList_DrawEx(m_images, item.image, dc, imageX, imageY, 0, 0, CLR_NONE,
                           disabled ? ::GetSysColor(COLOR_MENU) : CLR_NONE,
                           disabled ? ILD_BLEND50 : ILD_TRANSPARENT);
    } else if (checked) {
        const int side = std::min<int>(m_imageSize.cx, m_imageSize.cy);
        RECT mark = {imageX, imageY, imageX + side, imageY + side};
        ::DrawFrameControl(dc, &mark, DFC_MENU, DFCS_MENUCHECK | DFCS_TRANSPARENT);
    }

    const std::wstring::size_type tab = item.text.find(L'\t');
    // Without a tab, find gives npos and substr returns the whole text as the label; with one, the
    // text splits into the part before it and the shortcut after it.
    const std::wstring label = item.text.substr(0, tab);
    const std::wstring shortcut = tab == std::wstring::npos ? std::wstring() : item.text.substr(tab + 1);
    HGDIOBJ oldFont = ::SelectObject(dc, MenuFont());
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = ::SetTextColor(dc, ::GetSysColor(disabled   ? COLOR_GRAYTEXT
                                                                : selected ? COLOR_HIGHLIGHTTEXT
                                                                           : COLOR_MENUTEXT));
    // Label and shortcut share this box, one aligned left and the other right.
    RECT textBox = {imageBox.right + kTextGap, rect.top, rect.right - kTextGap, rect.bottom};
    const UINT format = DT_SINGLELINE | DT_VCENTER | ((draw.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
    ::DrawTextW(dc, label.c_str(), -1, &textBox, format | DT_LEFT);
    if (!shortcut.empty())
        ::DrawTextW(dc, shortcut.c_str(), -1, &textBox, format | DT_RIGHT);
    ::SetTextColor(dc, oldColour);
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldFont);
    return true;
}

}  // namespace tamo::ui

#pragma once
// The command bar: a toolbar-class child window that shows popup menus whose
// items it draws itself, with the images of a toolbar resource beside the
// commands that have one. Commands chosen in its menus and the menu
// notifications (WM_INITMENUPOPUP, WM_MENUSELECT, ...) go to the owner
// window, so the owner's command-state updater governs the items.
//
// A derived bar draws chosen items its own way by overriding MeasureMenuItem
// and DrawMenuItem, handing the other items to the base versions.
#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <map>
#include <string>

#include "platform/ui/WindowImpl.h"

namespace tamo::ui {

class CommandBar : public WindowImpl {
public:
    // One menu item while its popup is shown.
    struct MenuItem {
        HMENU menu = nullptr;
        UINT position = 0;
        UINT id = 0;
        std::wstring text;  // with '&' mnemonics and a '\t' before the shortcut
        bool separator = false;
        HMENU subMenu = nullptr;
        UINT originalType = 0;
        ULONG_PTR originalData = 0;
        int image = -1;  // index in the image list, -1 for none
    };

    CommandBar();
    ~CommandBar() override;

    // Creates the bar as a child of `parent`, which is also the owner of its menus.
    HWND Create(HWND parent, DWORD style = kDefaultStyle);

    // Loads the images of a toolbar resource (and the bitmap of the same id)
    // from the resource modules; the toolbar's command ids get the images in
    // order. `maskColour` marks the transparent pixels.
    bool LoadImages(UINT toolbarId, COLORREF maskColour = kDefaultMaskColour);
    int ImageOf(UINT commandId) const;
    HIMAGELIST Images() const { return m_images; }
    SIZE ImageSize() const { return m_imageSize; }

    // Shows `menu` at screen position (x, y) and returns when it closes; the
    // chosen command reaches the owner as WM_COMMAND. Flags are TPM_ flags.
    bool TrackPopupMenu(HMENU menu, UINT flags, int x, int y);

    static constexpr DWORD kDefaultStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                                           CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN | TBSTYLE_LIST |
                                           TBSTYLE_FLAT;
    static constexpr COLORREF kDefaultMaskColour = RGB(192, 192, 192);

protected:
    // Fill `measure` (itemWidth, itemHeight) or draw the item; true when done.
    // The base versions draw every item: image column, text, shortcut.
    virtual bool MeasureMenuItem(MEASUREITEMSTRUCT& measure, const MenuItem& item);
    virtual bool DrawMenuItem(const DRAWITEMSTRUCT& draw, const MenuItem& item);

    HFONT MenuFont();

private:
    void TakeOverItems(HMENU popup);
    void GiveBackItems();
    const MenuItem* OurItem(ULONG_PTR itemData) const;
    LRESULT ForwardToOwner(const Message& message);

    HWND m_owner = nullptr;
    HIMAGELIST m_images = nullptr;
    SIZE m_imageSize = {16, 15};
    std::map<UINT, int> m_imageOfCommand;
    std::deque<MenuItem> m_items;  // stable addresses: they are the items' data
    HFONT m_menuFont = nullptr;
};

}  // namespace tamo::ui

#pragma once
// The text tool's font list: a flat combo box that lists the display's fonts,
// sorted, each drawn in its own typeface, TrueType faces marked with an icon.
// Create it owner-drawn (CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_SORT); its
// owner reflects the drawing requests to it.
#include <windows.h>
#include <commctrl.h>

#include "board/tools/CFlatComboBox.h"

class CFontComboBox : public CFlatComboBox {
public:
    // The height every item is drawn with after the first measuring.
    static constexpr int kItemHeight = 20;
    // How wide the dropped list is, in pixels.
    static constexpr int kDroppedWidth = 300;
    // The TrueType mark's image width and the entries' text position.
    static constexpr int kMarkWidth = 15;
    static constexpr int kTextIndent = 27;
    // SetItemHeight value that makes the next measuring use the default GUI font.
    static constexpr int kMeasureDefaultFont = -1;

    CFontComboBox();
    ~CFontComboBox() override;

    void SetItemHeight(int height) { m_itemHeight = height; }
    int ItemHeight() const { return m_itemHeight; }

private:
    void OnCreated() override;
    LRESULT OnMeasureItem(MEASUREITEMSTRUCT& item);
    void OnDrawItem(const DRAWITEMSTRUCT& item);

    HIMAGELIST m_images = nullptr;
    int m_itemHeight = kMeasureDefaultFont;
};

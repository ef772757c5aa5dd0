/*
 * Fills a combo box with the display's typefaces and draws each entry in its own face. OnCreated
 * adds the names through AddFace, which stores the font type as item data; OnDrawItem later reads
 * both back and uses the type to decide on the TrueType mark. Measuring is driven by the system:
 * for a fixed owner-drawn combo the requests come while the window is being created, so
 * m_itemHeight must be set before Create.
 */
#include "board/tools/CFontComboBox.h"

#include <olectl.h>

#include <vector>

#include "uikit/resource/ResourceIds.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Message;

namespace {

// The entries' own typeface.
constexpr int kEntryFontHeight = 20;
constexpr int kEntryFontWeight = FW_NORMAL;
// Where the TrueType mark sits in an entry.
constexpr int kMarkLeft = 5;
constexpr int kMarkTop = 4;
constexpr COLORREF kMarkMask = RGB(255, 255, 255);

// Adds every face the display enumerates, with its font type as item data.
int CALLBACK AddFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD fontType, LPARAM list)
{
    HWND combo = reinterpret_cast<HWND>(list);
    const LRESULT index = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
    // CBS_SORT decides where the name lands, so the type goes to the returned index at once,
    // before a later insertion shifts it. CB_ERR and CB_ERRSPACE are negative and skip this step.
    if (index >= 0)
        ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(fontType));
    // Zero would end the enumeration after this face.
    return 1;
}

}  // namespace

CFontComboBox::CFontComboBox()
    : CFlatComboBox(tamo::ui::WindowClass::Superclass(L"TamoFontComboBox", L"COMBOBOX"))
{
    auto& map = Messages();
    map.OnMessage(OCM_MEASUREITEM, [this](Message& m) {
        return OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(m.lParam));
    });
    map.OnMessage(OCM_DRAWITEM, [this](Message& m) {
        OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam));
        return TRUE;
    });
    // Nothing to do here: the system combo frees its parts at WM_NCDESTROY.
    map.OnMessage(WM_DESTROY, [](Message&) { return 0; });
}

// The image list outlives the window and is freed with the object.
CFontComboBox::~CFontComboBox()
{
    if (m_images != nullptr)
        ImageList_Destroy(m_images);
}

void CFontComboBox::OnCreated()
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    const LPCWSTR markName = MAKEINTRESOURCEW(IDB_TRUETYPE_MARK);
    HINSTANCE module = tamo::ui::Module().FindResourceModule(markName, RT_BITMAP);
    if (module != nullptr) {
        m_images =
            ImageList_LoadImageW(module, markName, kMarkWidth, 1, kMarkMask, IMAGE_BITMAP, LR_DEFAULTSIZE);
    }
    HDC dc = ::GetDC(m_hwnd);
    if (dc != nullptr) {
        EnumFontsA(dc, nullptr, AddFace, reinterpret_cast<LPARAM>(m_hwnd));
        ::ReleaseDC(m_hwnd, dc);
    }
    SendMessage(CB_SETDROPPEDWIDTH, kDroppedWidth, 0);
}

LRESULT CFontComboBox::OnMeasureItem(MEASUREITEMSTRUCT& item)
{
    // The sentinel is overwritten here, so one request gets the font's height and the next one
    // takes 20. tmHeight already includes the internal leading; a font with 13 and 2 therefore
    // gives 15.
    if (m_itemHeight == kMeasureDefaultFont) {
        HDC dc = ::GetDC(m_hwnd);
        TEXTMETRICW metrics{};
        if (dc != nullptr) {
            HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            GetTextMetricsW(dc, &metrics);
            SelectObject(dc, previous);
            ::ReleaseDC(m_hwnd, dc);
        }
        m_itemHeight = metrics.tmHeight + metrics.tmInternalLeading;
    } else {
        m_itemHeight = kItemHeight;
    }
    item.itemHeight = static_cast<UINT>(m_itemHeight);
    return TRUE;
}

void CFontComboBox::OnDrawItem(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    if ((item.itemState & ODS_FOCUS) != 0)
        DrawFocusRect(dc, &rect);

    const int saved = SaveDC(dc);
    HBRUSH brush = nullptr;
    if ((item.itemState & ODS_SELECTED) != 0) {
        brush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        brush = CreateSolidBrush(GetBkColor(dc));
    }
    SetBkMode(dc, TRANSPARENT);
    FillRect(dc, &rect, brush);

    // An item id of -1 (an empty list, no selection) has no text: the
    // background alone is drawn.
    const LRESULT length =
        item.itemID == static_cast<UINT>(-1) ? CB_ERR : SendMessage(CB_GETLBTEXTLEN, item.itemID, 0);
    if (length >= 0) {
        std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
        ::SendMessageA(m_hwnd, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
        const LRESULT fontType = SendMessage(CB_GETITEMDATA, item.itemID, 0);
        // CB_ERR is -1, with all bits set, and would pass the TrueType test if it were not ruled
        // out first.
        if (m_images != nullptr && fontType != CB_ERR && (fontType & TRUETYPE_FONTTYPE) != 0)
            ImageList_Draw(m_images, 0, dc, rect.left + kMarkLeft, rect.top + kMarkTop, ILD_TRANSPARENT);
        // A positive height asks for a cell of 20 pixels, the same as kItemHeight, so the line
        // fills the item. If no font is made, the text is drawn in the DC's current one.
        HFONT font = CreateFontA(kEntryFontHeight, 0, 0, 0, kEntryFontWeight, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, text.data());
        HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
        TextOutA(dc, rect.left + kTextIndent, rect.top, text.data(), static_cast<int>(length));
        if (font != nullptr) {
            // The font must leave the DC before it can be deleted.
            SelectObject(dc, previous);
            DeleteObject(font);
        }
    }
    RestoreDC(dc, saved);
    DeleteObject(brush);
}

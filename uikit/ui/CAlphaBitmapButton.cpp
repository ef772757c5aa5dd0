/*
 * Draws a push button from a strip of images and turns mouse, keyboard and timer messages into
 * clicks sent to its parent. Strips arrive by bitmap or resource and end in one of two stores: a
 * premultiplied 32-bit bitmap held in a memory DC, or an image list; m_alpha tells the drawing
 * code which to use. The message handlers change the bits of m_state and repaint, and Paint
 * derives the whole look from those bits, the extended style and the image indices. Images and
 * styles can be set before the window is attached, but Init has to run on the attached window to
 * make it owner-drawn and allow the tooltip.
 */
#include "uikit/ui/CAlphaBitmapButton.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ui/AppModule.h"
#include "uikit/system/DibUtils.h"

using tamo::ui::Message;

namespace {

// The fifth image, counted from 0. It lies outside the four indices of m_images, so SetImageIndex
// cannot move it.
constexpr int kSelectedImage = 4;
constexpr COLORREF kSelectedFrameColour = RGB(128, 64, 64);
constexpr UINT kFallbackRepeatMs = 250;
// A strip larger than this is not a button's.
constexpr LONG kMaxStripSide = 16384;

// Falls back to the program's own executable module when no resource module is set, so lookups
// have a module to search either way.
HMODULE ResourceModule()
{
    HMODULE module = tamo::ui::Module().GetResourceInstance();
    return module ? module : GetModuleHandleW(nullptr);
}

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// The 32-bit pixels of `strip`, top row first, or empty when it cannot be read.
std::vector<std::uint32_t> ReadStripPixels(HBITMAP strip, int width, int height)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    DIBSECTION section{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section; a device-dependent bitmap
    // returns the smaller BITMAP size and goes through GetDIBits below.
    if (GetObjectW(strip, sizeof section, &section) == sizeof section && section.dsBm.bmBits &&
        section.dsBmih.biBitCount == 32 && section.dsBmih.biCompression == BI_RGB) {
        // A DIB section: copy its bytes as they are, alpha included.
        const auto* bits = static_cast<const std::uint8_t*>(section.dsBm.bmBits);
        const bool bottomUp = section.dsBmih.biHeight > 0;
        for (int y = 0; y < height; ++y) {
            // A positive height means that the last row comes first in memory: with 20 rows,
            // output row 0 is read from stored row 19.
            const int row = bottomUp ? height - 1 - y : y;
            std::memcpy(&pixels[static_cast<std::size_t>(y) * width],
                        bits + static_cast<std::size_t>(row) * section.dsBm.bmWidthBytes,
                        static_cast<std::size_t>(width) * 4);
        }
        return pixels;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // The negative height asks for the top row first, the same order as the direct copy above.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    const int rows =
        GetDIBits(screen, strip, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // A partial read counts as a failure; the empty vector is how SetImageStrip learns of it.
    if (rows != height)
        pixels.clear();
    return pixels;
}

}  // namespace

// Stores the styles and the list and maps the messages; no window is needed yet. Unless
// kAbsSharedImages is set, the button takes over the list and destroys it in the end.
CAlphaBitmapButton::CAlphaBitmapButton(DWORD extendedStyle, HIMAGELIST imageList)
    : m_extendedStyle(extendedStyle), m_imageList(imageList)
{
    MapMessages();
    // A list handed over here is drawn like one made from a strip.
    if (m_imageList) {
        ImageList_GetIconSize(m_imageList, &m_imageWidth, &m_imageHeight);
        m_imageCount = ImageList_GetImageCount(m_imageList);
    }
}

CAlphaBitmapButton::~CAlphaBitmapButton()
{
    // The tooltip is owned by the button's window and may have gone with it, hence the IsWindow
    // test.
    if (m_tooltip && ::IsWindow(m_tooltip))
        ::DestroyWindow(m_tooltip);
    FreeImages();
    if (m_imageList && !(m_extendedStyle & kAbsSharedImages))
        ImageList_Destroy(m_imageList);
}

void CAlphaBitmapButton::FreeImages()
{
    if (m_stripDc) {
        // A bitmap cannot be deleted while it is selected into a DC, so the DC's first bitmap goes
        // back in before either is deleted.
        SelectObject(m_stripDc, m_stripPrevious);
        DeleteDC(m_stripDc);
    }
    if (m_stripBitmap)
        DeleteObject(m_stripBitmap);
    // Cleared so that a second call, such as the destructor's after a change of strip, finds
    // nothing left to free.
    m_stripDc = nullptr;
    m_stripBitmap = nullptr;
    m_stripPrevious = nullptr;
}

void CAlphaBitmapButton::SetToolbarImageIndices()
{
    SetImageIndex(ButtonImage::Normal, 0);
    SetImageIndex(ButtonImage::Pushed, 1);
    SetImageIndex(ButtonImage::Hover, 2);
    SetImageIndex(ButtonImage::Disabled, 3);
}

// Sorts strips by depth: under 32 bits per pixel they become a masked image list, otherwise a
// premultiplied copy. Both ways copy the pixels, so the caller's bitmap is no longer needed
// afterwards. A strip 100 pixels wide with an imageWidth of 20 yields five images.
bool CAlphaBitmapButton::SetImageStrip(HBITMAP strip, int imageWidth, COLORREF maskColour,
                                       UINT imageListFlags)
{
    BITMAP info{};
    if (!strip || imageWidth <= 0 || !GetObjectW(strip, sizeof info, &info))
        return false;
    if (info.bmWidth <= 0 || info.bmHeight == 0 || info.bmWidth > kMaxStripSide ||
        info.bmHeight > kMaxStripSide || info.bmHeight < -kMaxStripSide)
        return false;
    const int width = info.bmWidth;
    const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;

    if (info.bmBitsPixel < 32) {
        if (m_imageList && !(m_extendedStyle & kAbsSharedImages))
            ImageList_Destroy(m_imageList);
        // The list made next is the button's own. With the shared flag still set, neither the
        // destructor nor a later strip would destroy it.
        m_extendedStyle &= ~static_cast<DWORD>(kAbsSharedImages);
        m_imageList = ImageList_Create(imageWidth, height, imageListFlags, 0, 0);
        if (!m_imageList)
            return false;
        ImageList_AddMasked(m_imageList, strip, maskColour);
        // The image list replaces any earlier 32-bit strip; m_alpha must change with it, since
        // DrawImage reads m_stripDc whenever it is true.
        FreeImages();
        m_alpha = false;
    } else {
        const std::vector<std::uint32_t> pixels = ReadStripPixels(strip, width, height);
        // On failure the method returns before ShowStrip, so the former images and their sizes
        // stay in use.
        if (pixels.empty() || !TakeAlphaPixels(reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                               static_cast<std::size_t>(width) * 4, width, height, false))
            return false;
    }
    ShowStrip(width, height, imageWidth);
    return true;
}

void CAlphaBitmapButton::ShowStrip(int width, int height, int imageWidth)
{
    m_imageWidth = imageWidth;
    m_imageHeight = height;
    // The division drops a remainder: 103 pixels cut into images of 20 give five images, and the
    // last 3 pixels are not shown.
    m_imageCount = width / imageWidth;
    if (m_hwnd)
        InvalidateRect(m_hwnd, nullptr, FALSE);
}

// Builds the new bitmap and DC completely before it frees the old ones, so a failure leaves the
// current strip untouched. On success the button owns both until FreeImages.
bool CAlphaBitmapButton::TakeAlphaPixels(const std::uint8_t* pixels, std::size_t rowBytes, int width,
                                         int height, bool bottomUp)
{
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = height;  // bottom-up
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    header.bmiHeader.biSizeImage = static_cast<DWORD>(width) * height * 4;
    header.bmiHeader.biXPelsPerMeter = 3779;
    header.bmiHeader.biYPelsPerMeter = 3779;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = copy ? CreateCompatibleDC(nullptr) : nullptr;
    if (!copy || !bits || !dc) {
        if (copy)
            DeleteObject(copy);
        return false;
    }
    // Premultiplied, as AlphaBlend with per-pixel alpha expects.
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = pixels + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * rowBytes;
        // The target bitmap is bottom-up, so row y counted from the top is written to row height -
        // 1 - y, whatever the order of the source.
        std::uint32_t* row = out + static_cast<std::size_t>(height - 1 - y) * width;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = 0;
            std::memcpy(&p, in + static_cast<std::size_t>(x) * 4, sizeof p);
            const std::uint32_t a = p >> 24;
            // The shift divides by 256 instead of 255, so 255 at alpha 255 becomes 254 and 255 at
            // alpha 128 becomes 127. A channel thus never exceeds its alpha, as premultiplied
            // pixels require.
            const std::uint32_t r = (((p >> 16) & 0xFF) * a) >> 8;
            const std::uint32_t g = (((p >> 8) & 0xFF) * a) >> 8;
            const std::uint32_t b = ((p & 0xFF) * a) >> 8;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    FreeImages();
    m_stripDc = dc;
    m_stripBitmap = copy;
    m_stripPrevious = SelectObject(dc, copy);
    m_alpha = true;
    return true;
}

// Reads a plain 32-bit strip straight from the resource bytes and hands every other kind to
// SetImageStrip through a temporary bitmap. The width of one image is the strip's width divided by
// `images`, so the count must be above zero.
bool CAlphaBitmapButton::SetImageStripResource(UINT bitmapId, int images, COLORREF maskColour,
                                               UINT imageListFlags)
{
    if (images <= 0)
        return false;
    HMODULE module = ResourceModule();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(bitmapId), RT_BITMAP);
    const DWORD bytes = found ? SizeofResource(module, found) : 0;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* data = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
    BITMAPINFOHEADER info{};
    if (data && bytes >= sizeof info)
        std::memcpy(&info, data, sizeof info);
    // A missing or short resource leaves `info` zeroed and fails at biSize, so it too takes the
    // bitmap route below, where a failed load gives false.
    const bool direct = info.biSize >= sizeof info && info.biBitCount == 32 && info.biCompression == BI_RGB &&
                        info.biWidth > 0 && info.biWidth <= kMaxStripSide && info.biHeight != 0 &&
                        info.biHeight <= kMaxStripSide && info.biHeight >= -kMaxStripSide;
    if (!direct) {
        // Fewer bits (an image list with a mask colour) or another layout.
        HBITMAP strip = LoadBitmapResource(static_cast<WORD>(bitmapId));
        if (!strip)
            return false;
        BITMAP stripInfo{};
        const bool taken = GetObjectW(strip, sizeof stripInfo, &stripInfo) &&
                           SetImageStrip(strip, stripInfo.bmWidth / images, maskColour, imageListFlags);
        // SetImageStrip only copied from the bitmap, so it is deleted here whether or not it was
        // taken.
        DeleteObject(strip);
        return taken;
    }
    const int width = static_cast<int>(info.biWidth);
    const int height = info.biHeight < 0 ? -static_cast<int>(info.biHeight) : static_cast<int>(info.biHeight);
    const int imageWidth = width / images;
    // The pixels follow the header and a colour table of biClrUsed entries.
    const std::uint64_t pixelOffset = std::uint64_t{info.biSize} + std::uint64_t{info.biClrUsed} * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // Makes sure that all rows lie within the resource before any is read. A 100 by 20 strip with
    // a 40-byte header and no colour table needs 40 + 400 * 20 = 8040 bytes. The sum is made in 64
    // bits, so a huge biClrUsed cannot wrap it round to a small number.
    if (imageWidth <= 0 || pixelOffset + std::uint64_t{rowBytes} * static_cast<std::uint64_t>(height) > bytes)
        return false;
    // A positive height in the header marks rows stored bottom-up.
    if (!TakeAlphaPixels(data + pixelOffset, rowBytes, width, height, info.biHeight > 0))
        return false;
    ShowStrip(width, height, imageWidth);
    return true;
}

void CAlphaBitmapButton::SetSelected(bool selected)
{
    // An unchanged state returns early, so owners can set it repeatedly without causing repaints.
    if (m_selected == selected)
        return;
    m_selected = selected;
    if (m_hwnd)
        InvalidateRect(m_hwnd, nullptr, FALSE);
}

// Before the window is attached only the flag is kept, and Init applies the window style from it.
void CAlphaBitmapButton::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    if (m_hwnd)
        ModifyStyleEx(transparent ? 0 : WS_EX_TRANSPARENT, transparent ? WS_EX_TRANSPARENT : 0);
}

void CAlphaBitmapButton::Init()
{
    if (!m_hwnd)
        return;
    // The button type is a value within BS_TYPEMASK, not a single flag, so the old type is cleared
    // before BS_OWNERDRAW goes in.
    const LONG_PTR style = GetStyle();
    ::SetWindowLongPtrW(m_hwnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
    if (m_transparent)
        ModifyStyleEx(0, WS_EX_TRANSPARENT);

    m_tooltipDue = true;
    if (m_imageList && (m_extendedStyle & kAbsSizeToImage)) {
        int width = 0;
        int height = 0;
        ImageList_GetIconSize(m_imageList, &width, &height);
        RECT window = GetWindowRect();
        RECT client = GetClientRect();
        // Adds the frame, window size less client size, to the image size: a 24-pixel image in a
        // window 80 wide with a client area of 76 gives 24 + 80 - 76 = 28.
        SetWindowPos(nullptr, 0, 0, width + Width(window) - Width(client),
                     height + Height(window) - Height(client), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Returns null until Init has run and again after WM_DESTROY. The text and style are read only
// while the window is being made, so both must be set before the first call; with an empty text
// the window gets no tool to show.
HWND CAlphaBitmapButton::Tooltip()
{
    if (m_tooltip || !m_tooltipDue || !m_hwnd)
        return m_tooltip;
    // Cleared before the attempt, so a failed creation is not tried again with every mouse
    // message.
    m_tooltipDue = false;
    m_tooltip =
        CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | m_tooltipStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, m_hwnd, nullptr, ResourceModule(), nullptr);
    if (m_tooltip && !m_tooltipText.empty()) {
        ::SendMessageW(m_tooltip, TTM_ACTIVATE, TRUE, 0);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // With this flag uId holds a window handle instead of a number. The tool does not subclass
        // the button, so the tooltip depends on the mouse messages that MapMessages relays.
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = ::GetParent(m_hwnd);
        tool.uId = reinterpret_cast<UINT_PTR>(m_hwnd);
        tool.hinst = ResourceModule();
        tool.lpszText = m_tooltipText.data();
        ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    return m_tooltip;
}

// Changes the bit only; callers repaint themselves when the look depends on it.
void CAlphaBitmapButton::SetState(DWORD flag, bool on)
{
    if (on)
        m_state |= flag;
    else
        m_state &= ~flag;
}

// UpdateWindow paints at once instead of waiting for the queue, so a pressed look is on screen
// before the handler goes on, for instance to send a click.
void CAlphaBitmapButton::Repaint()
{
    InvalidateRect(m_hwnd, nullptr, TRUE);
    ::UpdateWindow(m_hwnd);
}

// Sends rather than posts: the parent has finished handling the click when this returns.
void CAlphaBitmapButton::SendClick(WORD code)
{
    HWND parent = ::GetParent(m_hwnd);
    const WORD id = static_cast<WORD>(GetDlgCtrlID());
    ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(m_hwnd));
}

void CAlphaBitmapButton::DrawImage(HDC dc, int index, int x, int y, UINT imageListStyle)
{
    // The owner may change a list's images after handing it over.
    const int count = !m_alpha && m_imageList ? ImageList_GetImageCount(m_imageList) : m_imageCount;
    // An index never set is -1 and draws nothing, as does one past the end of the strip.
    if (index < 0 || index >= count)
        return;
    if (!m_alpha) {
        if (m_imageList)
            ImageList_Draw(m_imageList, index, dc, x, y, imageListStyle);
        return;
    }
    const RECT target = {x, y, x + m_imageWidth, y + m_imageHeight};
    if (m_painter) {
        // The painter gets the same area twice, in the parent's coordinates to find the matching
        // piece of background and in the button's own to draw it. MapWindowPoints with a count of
        // 2 converts both corners of the rectangle.
        RECT parentRect = target;
        MapWindowPoints(m_hwnd, ::GetParent(m_hwnd), reinterpret_cast<POINT*>(&parentRect), 2);
        m_painter->PaintBackground(dc, parentRect, target);
    }
    // The constant alpha of 255 leaves the per-pixel alpha unchanged. The source x is index times
    // width, so image 2 of a strip of 24-pixel images starts at 48.
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, m_imageWidth, m_imageHeight, m_stripDc, index * m_imageWidth, 0, m_imageWidth,
               m_imageHeight, blend);
}

// Stands in for a disabled image the strip does not have. The image is first drawn into a bitmap
// of its own, because DrawStateW takes a whole bitmap and not a part of a strip.
void CAlphaBitmapButton::DrawEmbossed(HDC dc, int index, int x, int y)
{
    if (index < 0 || index >= m_imageCount || m_imageWidth <= 0 || m_imageHeight <= 0)
        return;
    // The image in black on white, then drawn disabled: raised in the
    // highlight colour and sunken in the shadow colour.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, m_imageWidth, m_imageHeight);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const RECT all = {0, 0, m_imageWidth, m_imageHeight};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (m_alpha) {
        const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(memory, 0, 0, m_imageWidth, m_imageHeight, m_stripDc, index * m_imageWidth, 0,
                   m_imageWidth, m_imageHeight, blend);
    } else if (m_imageList) {
        // When the system's button text is white, the image's mask is drawn instead of its
        // colours.
        const UINT style = GetSysColor(COLOR_BTNTEXT) == RGB(255, 255, 255) ? ILD_MASK : ILD_NORMAL;
        ImageList_Draw(m_imageList, index, memory, 0, 0, style);
    }
    // A bitmap can be selected into only one DC at a time, so it has to leave this one before
    // DrawStateW can use it.
    SelectObject(memory, previous);
    DeleteDC(memory);
    DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, x, y, m_imageWidth, m_imageHeight,
               DST_BITMAP | DSS_DISABLED);
    DeleteObject(bitmap);
}

// Picks an image and a position, then draws from back to front: background, image, edge, focus
// rectangle. It only reads the state, so it serves WM_PAINT and WM_PRINTCLIENT alike.
void CAlphaBitmapButton::Paint(HDC dc)
{
    const RECT client = GetClientRect();
    const bool enabled = IsEnabled();
    const bool pressed = IsPressed();
    const bool hover = HoverMode();
    const bool focus = (m_state & kFocus) != 0;

    int index = m_images[static_cast<int>(ButtonImage::Normal)];
    UINT imageListStyle = 0;
    // The order sets the priority: pressed wins over hover or focus, which win over disabled. In
    // hover mode focus does not change the image; outside it the mouse does not.
    if (pressed) {
        index = m_images[static_cast<int>(ButtonImage::Pushed)];
    } else if ((!hover && focus) || (hover && IsMouseOver())) {
        index = m_images[static_cast<int>(ButtonImage::Hover)];
        // Without a hover image an image list can still show the state, by blending the normal
        // image with the highlight colour. A 32-bit strip has no such style and falls back to the
        // plain normal image below.
        if (index < 0 && !m_alpha) {
            index = m_images[static_cast<int>(ButtonImage::Normal)];
            imageListStyle = ILD_BLEND25;
        }
    } else if (!enabled) {
        index = m_images[static_cast<int>(ButtonImage::Disabled)];
    }
    if (index < 0)
        index = m_images[static_cast<int>(ButtonImage::Normal)];

    int x = 0;
    int y = 0;
    const bool edges = (m_extendedStyle & (kAbsSingleEdge | kAbsDoubleEdge)) != 0;
    if (!(m_extendedStyle & kAbsSizeToImage) && m_imageWidth > 0 && m_imageHeight > 0) {
        // Centres the image: 24 pixels in a client width of 40 start at 8. An image larger than
        // the client area gets a negative start, 30 in 24 giving -3, and is then clipped to the
        // client area.
        x = (Width(client) - m_imageWidth) / 2;
        y = (Height(client) - m_imageHeight) / 2;
        // A bordered button without a pushed image shows the press by moving its image one pixel
        // right and down.
        if (pressed && edges && m_images[static_cast<int>(ButtonImage::Pushed)] < 0) {
            ++x;
            ++y;
        }
    }
    const bool clipped = x < 0 || y < 0;
    if (clipped)
        IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);

    // Index 4 exists only with five images or more. That image stands for the whole look, so
    // neither fill, edge nor focus rectangle is drawn with it.
    if (m_selected && m_imageCount > kSelectedImage) {
        DrawImage(dc, kSelectedImage, x, y, 0);
        if (clipped)
            SelectClipRgn(dc, nullptr);
        return;
    }
    // With fewer images the selected state shows as a framed, highlighted background behind the
    // usual image.
    if (m_selected) {
        HPEN pen = CreatePen(PS_SOLID, 1, kSelectedFrameColour);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        Rectangle(dc, client.left, client.top, client.right, client.bottom);
        // The pen must be out of the DC before it is deleted. The brush belongs to the system and
        // is only deselected.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    } else if (!m_transparent) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    }

    const int disabledImage = m_images[static_cast<int>(ButtonImage::Disabled)];
    // A disabled button is drawn normally only if its disabled index lies within the strip;
    // otherwise the chosen image is embossed.
    if (enabled || (disabledImage >= 0 && disabledImage < m_imageCount))
        DrawImage(dc, index, x, y, imageListStyle);
    else
        DrawEmbossed(dc, index, x, y);

    if (edges) {
        // The single edge wins when both edge styles are set.
        const bool single = (m_extendedStyle & kAbsSingleEdge) != 0;
        RECT edge = client;
        if (pressed)
            DrawEdge(dc, &edge, single ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
        else if (!hover || IsMouseOver())
            DrawEdge(dc, &edge, single ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
    }
    if (!hover && focus) {
        RECT inner = client;
        InflateRect(&inner, -2 * GetSystemMetrics(SM_CXEDGE), -2 * GetSystemMetrics(SM_CYEDGE));
        DrawFocusRect(dc, &inner);
    }
    if (clipped)
        SelectClipRgn(dc, nullptr);
}

// Installs the handlers that change m_state. A handler that clears `handled` lets the message go
// on, so the standard button still sees it; the others end it there. Outside hover mode the
// standard button handles capture and clicks, while in hover mode these handlers do it themselves.
void CAlphaBitmapButton::MapMessages()
{
    auto& map = Messages();
    // Every mouse message reaches the tooltip first, then the entries below.
    map.OnMessageRange(WM_MOUSEFIRST, WM_MBUTTONDBLCLK, [this](Message& m) {
        // This call also makes the tooltip when the first mouse message arrives.
        if (HWND tip = Tooltip()) {
            MSG relay = {m_hwnd, m.id, m.wParam, m.lParam, 0, {}};
            ::SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
        }
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_PAINT, [this](Message&) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(m_hwnd, &paint);
        Paint(dc);
        EndPaint(m_hwnd, &paint);
        return 0;
    });
    map.OnMessage(WM_PRINTCLIENT, [this](Message& m) {
        // The DC comes from the sender, so BeginPaint and EndPaint have no place here.
        Paint(reinterpret_cast<HDC>(m.wParam));
        return 0;
    });
    // Reports the background as erased, so nothing is wiped before Paint draws; this avoids
    // flicker.
    map.OnMessage(WM_ERASEBKGND, [](Message&) { return 1; });
    // An owner-drawn button has no check state of its own: the selected
    // image stands for it, for accessibility tools and test drivers alike.
    map.OnMessage(BM_GETCHECK, [this](Message&) { return m_selected ? BST_CHECKED : BST_UNCHECKED; });
    map.OnMessage(WM_UPDATEUISTATE, [](Message&) { return 0; });
    map.OnMessage(WM_LBUTTONDOWN, [this](Message&) {
        // In hover mode the standard button never sees the press and so sends no click of its own;
        // WM_LBUTTONUP sends it. Either way the capture marks a press that has begun.
        if (HoverMode())
            SetCapture(m_hwnd);
        else
            DefaultProcessing();
        if (HasCapture()) {
            SetState(kPressed, true);
            Repaint();
            if (m_extendedStyle & kAbsAutoRepeat) {
                int delay = 0;
                // The system's delay setting runs from 0 to 3, which gives 250 to 1000
                // milliseconds.
                const UINT delayMs = SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0)
                                         ? static_cast<UINT>(delay) * 250 + 250
                                         : kFallbackRepeatMs;
                StartTimer(kRepeatDelayTimer, delayMs, [this] { OnRepeatDelay(); });
            }
        }
        return 0;
    });
    // Windows sends this in place of the second WM_LBUTTONDOWN of a quick pair, so it has to start
    // a press as well.
    map.OnMessage(WM_LBUTTONDBLCLK, [this](Message&) {
        if (!HoverMode())
            DefaultProcessing();
        SetCapture(m_hwnd);
        SetState(kPressed, true);
        Repaint();
        return 0;
    });
    map.OnMessage(WM_LBUTTONUP, [this](Message&) {
        if (!HoverMode())
            DefaultProcessing();
        if (HasCapture()) {
            // The click goes out before ReleaseCapture, whose WM_CAPTURECHANGED clears the pressed
            // bit. A release outside the button sends nothing, since WM_MOUSEMOVE has cleared the
            // bit by then.
            if (HoverMode() && IsPressed())
                SendClick(BN_CLICKED);
            ReleaseCapture();
        }
        return 0;
    });
    map.OnMessage(WM_RBUTTONDOWN, [this](Message&) {
        if (HoverMode())
            SetCapture(m_hwnd);
        else
            DefaultProcessing();
        if (HasCapture()) {
            SetState(kPressed, true);
            InvalidateRect(m_hwnd, nullptr, FALSE);
            ::UpdateWindow(m_hwnd);
        }
        return 0;
    });
    map.OnMessage(WM_RBUTTONUP, [this](Message&) {
        if (!HoverMode())
            DefaultProcessing();
        if (HasCapture()) {
            // The same order as for the left button, with the drop-down code in place of
            // BN_CLICKED, and in hover mode only.
            if (HoverMode() && IsPressed())
                SendClick(kDropDownNotification);
            ReleaseCapture();
        }
        return 0;
    });
    map.OnMessage(WM_MOUSEMOVE, [this](Message& m) {
        if (m_tooltip)
            ::SetWindowPos(m_tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (HasCapture()) {
            // While the mouse is captured the position can lie left of or above the button, so
            // each half is read as signed: 0xFFFB is -5, not 65531.
            POINT point = {static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))};
            ClientToScreen(m_hwnd, &point);
            const RECT window = GetWindowRect();
            const bool inside = PtInRect(&window, point) != FALSE;
            // Repaints only when the pointer crosses the border; sliding back in presses the
            // button again.
            if (inside != IsPressed()) {
                SetState(kPressed, inside);
                Repaint();
            }
        } else if (HoverMode() && !IsMouseOver()) {
            SetState(kMouseOver, true);
            Repaint();
            // One request yields a single WM_MOUSELEAVE, so it is renewed each time the mouse
            // enters.
            TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hwnd, 0};
            TrackMouseEvent(&track);
        }
        if (!HoverMode())
            m.handled = false;
        return 0;
    });
    map.OnMessage(WM_MOUSELEAVE, [this](Message&) {
        SetState(kMouseOver, false);
        Repaint();
        return 0;
    });
    // Ends a press however the capture was lost, by ReleaseCapture or to another window, so the
    // button cannot stay drawn as pressed.
    map.OnMessage(WM_CAPTURECHANGED, [this](Message& m) {
        SetState(kPressed, false);
        Repaint();
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_KEYDOWN, [this](Message& m) {
        // Only the look changes here. The message is passed on, and the click for the space bar is
        // left to the standard button.
        if (m.wParam == VK_SPACE && !HoverMode()) {
            SetState(kPressed, true);
            Repaint();
        }
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_KEYUP, [this](Message& m) {
        if (m.wParam == VK_SPACE && !HoverMode()) {
            SetState(kPressed, false);
            Repaint();
        }
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_SETFOCUS, [this](Message& m) {
        SetState(kFocus, true);
        Repaint();
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_KILLFOCUS, [this](Message& m) {
        SetState(kFocus, false);
        Repaint();
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_ENABLE, [this](Message& m) {
        Repaint();
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_DESTROY, [this](Message& m) {
        if (m_tooltip && ::IsWindow(m_tooltip))
            ::DestroyWindow(m_tooltip);
        m_tooltip = nullptr;
        // Keeps a late mouse message from making a new tooltip for a window that is going away.
        m_tooltipDue = false;
        m.handled = false;
        return 0;
    });
}

// Runs once when the button has been held for the delay: it sends the first repeated click and
// then starts the faster timer. A press released or moved off the button by then ends the repeat.
void CAlphaBitmapButton::OnRepeatDelay()
{
    StopTimer(kRepeatDelayTimer);
    if (!IsPressed())
        return;
    SendClick(BN_CLICKED);
    int speed = 0;
    // The speed setting runs from 0 to 31, so the interval runs from 10000 / 25 = 400 down to
    // 10000 / 335 = 29 milliseconds.
    const UINT intervalMs = SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0)
                                ? 10000u / (static_cast<UINT>(speed) * 10 + 25)
                                : kFallbackRepeatMs;
    StartTimer(kRepeatTimer, intervalMs, [this] { OnRepeat(); });
}

// While the pointer is off the button but the capture is still held, the timer runs on without
// clicking, so the repeat resumes when the pointer returns. It stops at the first tick after the
// capture is gone.
void CAlphaBitmapButton::OnRepeat()
{
    if (IsPressed())
        SendClick(BN_CLICKED);
    else if (!HasCapture())
        StopTimer(kRepeatTimer);
}

int GetBitmapResourceWidth(UINT bitmapId)
{
    // Read from the resource's header: making the bitmap only to ask its
    // width costs a screen-format copy of every strip.
    HMODULE module = ResourceModule();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(bitmapId), RT_BITMAP);
    if (!found)
        return 0;
    const DWORD bytes = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const auto* header = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (!header || bytes < sizeof(BITMAPCOREHEADER))
        return 0;
    DWORD headerBytes = 0;
    std::memcpy(&headerBytes, header, sizeof headerBytes);
    // The old core header stores its width in 16 bits at another place than BITMAPINFOHEADER, so
    // the size field decides which structure to read.
    if (headerBytes == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER core{};
        std::memcpy(&core, header, sizeof core);
        return core.bcWidth;
    }
    // Both the size the header claims and the bytes really present must cover the structure before
    // it is copied.
    if (headerBytes < sizeof(BITMAPINFOHEADER) || bytes < sizeof(BITMAPINFOHEADER))
        return 0;
    BITMAPINFOHEADER info{};
    std::memcpy(&info, header, sizeof info);
    return info.biWidth > 0 ? static_cast<int>(info.biWidth) : 0;
}

#pragma once
// The program's image button: takes over a push button of a dialog template
// and draws it from a horizontal strip of equally wide images, one each for
// normal, pushed, focus-or-hover and disabled, and a fifth for the selected
// state (the current tool, colour or width). 32-bit strips are drawn with
// per-pixel alpha over the background the owner paints; other strips go
// through an image list with a mask colour.
//
// It shows a tooltip, can repeat its click while held, and reports a right
// click released over it to its parent as WM_COMMAND with the notification
// kDropDownNotification.
//
// User-interface thread only.
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "uikit/ui/IBackgroundPainter.h"
#include "platform/ui/WindowBase.h"

// Extended style flags.
enum AlphaButtonStyle : DWORD {
    kAbsHoverMode = 0x01,     // the hover image follows the mouse; the button sends its own click
    kAbsSingleEdge = 0x02,    // thin sunken or raised border
    kAbsDoubleEdge = 0x04,    // full sunken or raised border
    kAbsSizeToImage = 0x08,   // the client area takes the image size at Init (image lists only)
    kAbsSharedImages = 0x10,  // the image list is not destroyed with the button
    kAbsAutoRepeat = 0x20,    // a held left button repeats the click
};

// WM_COMMAND notification code of a right click released over the button.
inline constexpr WORD kDropDownNotification = 0x8064;

enum class ButtonImage { Normal = 0, Pushed = 1, Hover = 2, Disabled = 3 };

class CAlphaBitmapButton : public tamo::ui::WindowBase {
public:
    explicit CAlphaBitmapButton(DWORD extendedStyle = 0, HIMAGELIST imageList = nullptr);
    ~CAlphaBitmapButton() override;

    // Takes the images from `strip` (the caller keeps and deletes it): images
    // of `imageWidth` side by side. False for a null or unreadable bitmap.
    bool SetImageStrip(HBITMAP strip, int imageWidth, COLORREF maskColour, UINT imageListFlags);
    // The strip of bitmap resource `bitmapId` of the current resource module,
    // `images` images wide. A 32-bit strip is read from the resource's bytes
    // as they are, without a bitmap made of them first; others as
    // SetImageStrip takes them. False when the resource is missing or
    // unreadable.
    bool SetImageStripResource(UINT bitmapId, int images, COLORREF maskColour, UINT imageListFlags);
    void SetImageIndex(ButtonImage which, int index) { m_images[static_cast<int>(which)] = index; }
    int GetImageIndex(ButtonImage which) const { return m_images[static_cast<int>(which)]; }
    // The usual toolbar indices: normal 0, pushed 1, hover 2, disabled 3.
    void SetToolbarImageIndices();

    void SetTooltipText(const std::wstring& text) { m_tooltipText = text; }
    // Styles the tooltip window gets besides WS_POPUP (TTS_ALWAYSTIP), set
    // before the tooltip is made.
    void SetTooltipStyle(DWORD style) { m_tooltipStyle = style; }
    // The tooltip window, made on first use after Init: the first mouse
    // message over the button or this call. A toolbar makes dozens of
    // buttons that the user may never point at, and each tooltip window
    // costs a window of its own before the dialog can show.
    HWND Tooltip();

    void SetSelected(bool selected);
    bool GetSelected() const { return m_selected; }
    void SetTransparent(bool transparent);
    void SetExtendedStyle(DWORD style) { m_extendedStyle = style; }
    DWORD GetExtendedStyle() const { return m_extendedStyle; }
    void SetBackgroundPainter(IBackgroundPainter* painter) { m_painter = painter; }

    // After SubclassWindow: owner-draw style, size; the tooltip from then on.
    void Init();

    int ImageWidth() const { return m_imageWidth; }
    int ImageHeight() const { return m_imageHeight; }
    int ImageCount() const { return m_imageCount; }
    bool HasAlpha() const { return m_alpha; }
    bool IsPressed() const { return (m_state & kPressed) != 0; }
    bool IsMouseOver() const { return (m_state & kMouseOver) != 0; }

    static constexpr UINT_PTR kRepeatDelayTimer = 1000;
    static constexpr UINT_PTR kRepeatTimer = 1001;

private:
    enum StateFlags : DWORD { kMouseOver = 1, kFocus = 2, kPressed = 4 };

    void MapMessages();
    void Paint(HDC dc);
    void DrawImage(HDC dc, int index, int x, int y, UINT imageListStyle);
    void DrawEmbossed(HDC dc, int index, int x, int y);
    void SetState(DWORD flag, bool on);
    void Repaint();
    void SendClick(WORD code);
    bool HoverMode() const { return (m_extendedStyle & kAbsHoverMode) != 0; }
    bool HasCapture() const { return GetCapture() == m_hwnd; }
    void OnRepeatDelay();
    void OnRepeat();
    void FreeImages();
    // Takes a premultiplied copy of 32-bit pixels, `rowBytes` apart, first
    // row on top unless `bottomUp`.
    bool TakeAlphaPixels(const std::uint8_t* pixels, std::size_t rowBytes, int width, int height,
                         bool bottomUp);
    // Cuts the strip just taken into images `imageWidth` wide and repaints.
    void ShowStrip(int width, int height, int imageWidth);

    DWORD m_extendedStyle;
    HIMAGELIST m_imageList;
    int m_images[4] = {-1, -1, -1, -1};
    HWND m_tooltip = nullptr;
    bool m_tooltipDue = false;  // Init ran and the window has not been destroyed
    DWORD m_tooltipStyle = 0;
    std::wstring m_tooltipText;
    DWORD m_state = 0;
    bool m_alpha = false;
    bool m_selected = false;
    bool m_transparent = false;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    int m_imageCount = 0;
    HDC m_stripDc = nullptr;  // owns the premultiplied copy of a 32-bit strip
    HBITMAP m_stripBitmap = nullptr;
    HGDIOBJ m_stripPrevious = nullptr;
    IBackgroundPainter* m_painter = nullptr;
};

// Width in pixels of a bitmap resource of the current resource module; 0 when
// it cannot be loaded. Owners divide it by the number of images.
int GetBitmapResourceWidth(UINT bitmapId);

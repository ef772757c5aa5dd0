/*
 * Converts a dialog template's units to pixels with the base units of a font created for a fixed
 * resolution, then moves the dialog and its controls to match. Scale reads the template, creates
 * and hands out the font, measures it, and only then sizes the window and the controls. Restore
 * walks the same template again to hand back the old font before it deletes the scaled one. Both
 * pair template items with controls through ControlWalker, which relies on the child windows
 * standing in template order.
 */
#include "uikit/ui/CDialogScaler.h"

#include <cstdint>
#include <string>

#include "uikit/ui/DialogTemplateLayout.h"

namespace {

// The template resource, locked for as long as the object lives.
class LockedTemplate {
public:
    LockedTemplate(HINSTANCE module, UINT templateId)
    {
        // A missing resource leaves m_bytes null, which callers of Found must check before they
        // use the layout.
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(LOWORD(templateId)), RT_DIALOG);
        if (!found)
            return;
        HGLOBAL loaded = LoadResource(module, found);
        m_bytes = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
        m_sizeBytes = m_bytes ? SizeofResource(module, found) : 0;
    }

    bool Found() const { return m_bytes != nullptr; }
    DialogTemplateLayout Read() const { return ReadDialogTemplate(m_bytes, m_sizeBytes); }

private:
    const std::uint8_t* m_bytes = nullptr;
    std::size_t m_sizeBytes = 0;
};

int Round(double value)
{
    return static_cast<int>(value + 0.5);
}

// Walks the dialog's children in template order: each item's control is
// searched among the siblings after the control matched last. Null when the
// siblings run out.
class ControlWalker {
public:
    explicit ControlWalker(HWND dialog) : m_next(GetWindow(dialog, GW_CHILD)) {}

    HWND Find(std::uint32_t id)
    {
        // Starting after the last match lets items that share an id, as static texts often do,
        // each get their own control instead of the first one every time.
        for (HWND child = m_next; child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (static_cast<std::uint32_t>(GetDlgCtrlID(child)) == id) {
                m_next = GetWindow(child, GW_HWNDNEXT);
                return child;
            }
        }
        // A failed search uses up the walker: every later Find returns null as well.
        m_next = nullptr;
        return nullptr;
    }

private:
    HWND m_next;
};

}  // namespace

CDialogScaler::~CDialogScaler()
{
    Restore();
}

// A point is 1/72 inch, so 8 points at 120 dots per inch are 13.33 pixels, and the result is -13.
int CDialogScaler::FontHeight(unsigned points, double dotsPerInch)
{
    return -static_cast<int>(static_cast<double>(points) * dotsPerInch / 72.0 + 0.5);
}

void CDialogScaler::Scale(HINSTANCE module, HWND dialog, UINT templateId, double dotsPerInch)
{
    if (m_dialog)
        Restore();
    m_module = module;
    m_templateId = templateId;
    const LockedTemplate dialogTemplate(module, templateId);
    if (!dialog || !dialogTemplate.Found())
        return;
    // Set only once the dialog and the template are known to exist; until then Restore has nothing
    // to undo.
    m_dialog = dialog;

    const DialogTemplateLayout layout = dialogTemplate.Read();
    const std::wstring face(layout.font.faceName.begin(), layout.font.faceName.end());
    m_scaledFont = CreateFontW(FontHeight(layout.font.points, dotsPerInch), 0, 0, 0, layout.font.weight,
                               layout.font.italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
    // Has to be read before WM_SETFONT below replaces it, or Restore would have no font to give
    // back.
    m_previousFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(m_scaledFont), TRUE);

    // Base units of the new font, measured the way the dialog manager does. (A
    // window DC: BeginPaint outside WM_PAINT would validate a pending repaint.)
    int baseWidth = 0;
    int baseHeight = 0;
    {
        HDC dc = GetDC(dialog);
        HGDIOBJ previous = SelectObject(dc, m_scaledFont);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SIZE extent{};
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        GetTextExtentPoint32A(dc, kLetters, 52, &extent);
        SelectObject(dc, previous);
        ReleaseDC(dialog, dc);
        // Average letter width, rounded: the 52 letters are halved to 26 first, then adding 1
        // before the second halving rounds. An extent of 365 gives 14, then 15 / 2 = 7.
        baseWidth = ((extent.cx / 26) + 1) / 2;
        baseHeight = metrics.tmHeight;
    }

    {
        RECT client;
        GetClientRect(dialog, &client);
        // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of
        // the base height, so 100 units at a base width of 7 are 175 pixels.
        client.right = client.left + Round(layout.width * baseWidth / 4.0);
        client.bottom = client.top + Round(layout.height * baseHeight / 8.0);
        // The template size covers the client area only, so the rectangle goes to screen
        // coordinates and is then widened by the frame the styles call for.
        MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
        AdjustWindowRectEx(&client, layout.style, layout.hasMenu, layout.exStyle);
        MoveWindow(dialog, client.left, client.top, client.right - client.left, client.bottom - client.top,
                   TRUE);
    }

    ControlWalker walker(dialog);
    for (const DialogTemplateItem& item : layout.items) {
        HWND control = walker.Find(item.id);
        // Without a match the walker is used up, so the remaining controls keep their place and
        // font.
        if (!control)
            return;
        MoveWindow(control, Round(item.x * baseWidth / 4.0), Round(item.y * baseHeight / 8.0),
                   Round(item.width * baseWidth / 4.0), Round(item.height * baseHeight / 8.0), TRUE);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_scaledFont), TRUE);
    }
}

void CDialogScaler::Restore()
{
    if (!m_dialog)
        return;
    // The destructor may run after the window is gone; then only the font is left to free.
    if (IsWindow(m_dialog)) {
        SendMessageW(m_dialog, WM_SETFONT, reinterpret_cast<WPARAM>(m_previousFont), TRUE);
        const DialogTemplateLayout layout = LockedTemplate(m_module, m_templateId).Read();
        ControlWalker walker(m_dialog);
        for (const DialogTemplateItem& item : layout.items) {
            HWND control = walker.Find(item.id);
            if (!control)
                break;
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_previousFont), TRUE);
        }
    }
    // Deleted last, after the dialog and the controls found have been told to use the previous
    // font.
    if (m_scaledFont)
        DeleteObject(m_scaledFont);
    m_dialog = nullptr;
    m_scaledFont = nullptr;
    m_previousFont = nullptr;
}

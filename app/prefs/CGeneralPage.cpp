/*
 * Fills a preferences page from the settings object and writes the choices back when the page is
 * applied. FillPage subclasses the colour and width buttons, sets up the up-down controls and has
 * ShowWidth draw the first samples; later steps of an up-down control come through OnWidthStep to
 * the same ShowWidth. Until OnApply runs, edits live in the controls alone. The two setup buttons
 * start a system program through RunAndWait, which pumps messages while it waits.
 */
#include "app/prefs/CGeneralPage.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "recorder/controller/RecordingFailure.h"
#include "uikit/resource/ResourceIds.h"
#include "uikit/ui/CErrorDlg.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Message;

namespace {

// Both the backdrop of a width sample and the transparent colour of the image lists. The two uses
// must agree, or the backdrop would show on the button.
constexpr COLORREF kSampleMask = RGB(0, 1, 2);
constexpr int kWidthImageSide = 15;
constexpr DWORD kWidthButtonStyle = kAbsHoverMode | kAbsDoubleEdge;
// The longest sleep between two rounds of message pumping in RunAndWait; a longer step makes the
// program's windows answer more slowly.
constexpr DWORD kTabletWaitStepMs = 150;
constexpr DWORD kVolumeWaitStepMs = 10;

struct WidthRow {
    int button;
    int edit;
    int upDown;
};

// Row i belongs to pen width slot i. The loops index this table up to kWidths, so it needs a row
// for each slot.
constexpr WidthRow kWidthRows[] = {
    {IDC_PREF_WIDTH_1, IDC_PREF_WIDTH_EDIT_1, IDC_PREF_WIDTH_SPIN_1},
    {IDC_PREF_WIDTH_2, IDC_PREF_WIDTH_EDIT_2, IDC_PREF_WIDTH_SPIN_2},
    {IDC_PREF_WIDTH_3, IDC_PREF_WIDTH_EDIT_3, IDC_PREF_WIDTH_SPIN_3},
};

// Indexed by pen colour slot, up to kColors.
constexpr int kColorIds[] = {IDC_PREF_COLOR_1, IDC_PREF_COLOR_2, IDC_PREF_COLOR_3, IDC_PREF_COLOR_4};

std::string SystemFolder()
{
    char folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
    // The call returns 0 on failure and the needed size when the buffer is too small; both become
    // an empty string, on which RunAndWait gives up.
    return length > 0 && length < MAX_PATH ? std::string(folder, length) : std::string();
}

void PumpWaitingMessages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The program's own loop must still see it.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

CGeneralPage::CGeneralPage(CAppSettings& settings) : PropertyPage(IDD_PREF_GENERAL), m_settings(settings)
{
    auto& map = Messages();
    map.OnMessage(WM_INITDIALOG, [this](Message&) { return OnInitDialog(); });
    map.OnMessage(WM_NOTIFY, [this](Message& m) -> LRESULT {
        const auto* header = reinterpret_cast<const NMHDR*>(m.lParam);
        if (header && header->code == static_cast<UINT>(UDN_DELTAPOS))
            return OnWidthStep(*reinterpret_cast<const NMUPDOWN*>(m.lParam));
        // Up-down steps are answered above; other notifications are handed back as unhandled.
        m.handled = false;
        return 0;
    });
    map.OnCommand(IDC_PREF_TABLET_SETUP, BN_CLICKED, [this](WORD, WORD, HWND) { OnTabletSetup(); });
    map.OnCommand(IDC_PREF_VOLUME, BN_CLICKED, [this](WORD, WORD, HWND) { OnVolumeControl(); });
    // The colour buttons draw and open their popups from reflected messages.
    map.ReflectNotifications();
}

CGeneralPage::~CGeneralPage() = default;

LangId CGeneralPage::LanguageAt(const CAppSettings& settings, int selection)
{
    // The upper test lets a selection equal to the size through because item 0 is not a language:
    // with three languages, 3 gives entry 2, while 4 gives 0.
    if (selection <= 0 || static_cast<std::size_t>(selection) > settings.m_languages.size())
        return 0;
    return settings.m_languages[static_cast<std::size_t>(selection - 1)].langId;
}

LRESULT CGeneralPage::OnInitDialog()
{
    // An exception must not escape into the window procedure that called this handler. It is shown
    // instead, and whatever was filled before the failure stays on the page.
    try {
        FillPage();
    } catch (...) {
        const CApException failure = ToApException(std::current_exception());
        CErrorDlg(static_cast<UINT>(failure.code), failure.message.c_str()).DoModal(::GetActiveWindow());
    }
    // TRUE lets the dialog manager set the initial keyboard focus.
    return TRUE;
}

void CGeneralPage::FillPage()
{
    m_languageBox = GetDlgItem(IDC_PREF_LANGUAGE);
    ::SendMessageA(m_languageBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Default"));
    for (const LanguageEntry& entry : m_settings.m_languages)
        ::SendMessageA(m_languageBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.name.c_str()));
    ::SendMessageA(m_languageBox, CB_SETCURSEL, 0, 0);
    for (const LanguageEntry& entry : m_settings.m_languages) {
        if (entry.langId != m_settings.m_languageId)
            continue;
        // A start of -1 searches the combo box from its first item.
        const LRESULT item = ::SendMessageA(m_languageBox, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(entry.name.c_str()));
        ::SendMessageA(m_languageBox, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        break;
    }

    for (std::size_t i = 0; i < kColors; ++i) {
        auto button = std::make_unique<CColorPickerButton>();
        if (HWND item = GetDlgItem(kColorIds[i]); item && button->SubclassWindow(item)) {
            button->SetColor(m_settings.m_penColors[i]);
            ::InvalidateRect(item, nullptr, TRUE);
        }
        // The object is kept even if its control was missing or could not be subclassed; OnApply
        // skips a button without a window.
        m_colorButtons[i] = std::move(button);
    }

    HINSTANCE module =
        tamo::ui::Module().FindResourceModule(MAKEINTRESOURCEW(IDB_PREF_WIDTH_SAMPLE), RT_BITMAP);
    for (std::size_t i = 0; i < kWidths; ++i) {
        const WidthRow& row = kWidthRows[i];
        HIMAGELIST images =
            module ? ImageList_LoadImageA(module, MAKEINTRESOURCEA(IDB_PREF_WIDTH_SAMPLE), kWidthImageSide, 0,
                                          kSampleMask, IMAGE_BITMAP, LR_CREATEDIBSECTION)
                   : nullptr;
        // The page and the button hold the same image list, so ShowWidth can change the button's
        // picture by changing the list. Without a module for the bitmap the list is null and no
        // sample is drawn.
        m_widthImages[i] = images;
        auto button = std::make_unique<CAlphaBitmapButton>(kWidthButtonStyle, images);
        button->SetImageIndex(ButtonImage::Normal, 0);
        if (HWND item = GetDlgItem(row.button); item && button->SubclassWindow(item))
            button->Init();
        m_widthButtons[i] = std::move(button);

        HWND upDown = GetDlgItem(row.upDown);
        m_upDowns[i] = upDown;
        // The stored width is brought into range before it is shown. Below, the range must be set
        // before the position, because an up-down control cuts a position to the range it has at
        // that moment.
        const int width = std::clamp(static_cast<int>(m_settings.m_penWidths[i]), kMinWidth, kMaxWidth);
        ::SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(row.edit)), 0);
        ::SendMessageW(upDown, UDM_SETRANGE32, kMinWidth, kMaxWidth);
        ::SendMessageW(upDown, UDM_SETPOS32, 0, width);
        ::SetDlgItemInt(m_hwnd, row.edit, static_cast<UINT>(width), FALSE);
    }
    // Replaces the picture loaded from the resource with a sample of the real width. It reads back
    // the positions set above, so it has to follow that loop.
    for (std::size_t i = 0; i < kWidths; ++i)
        ShowWidth(i, static_cast<int>(::SendMessageW(m_upDowns[i], UDM_GETPOS32, 0, 0)));
}

// Draws a horizontal line of the given width on the mask colour. The caller owns the returned
// bitmap and must delete it; null means that GDI could not supply the bitmap or the memory
// context.
HBITMAP CGeneralPage::MakeWidthSample(int width) const
{
    const int sampleWidth = static_cast<int>(m_settings.m_widthSampleWidth);
    const int sampleHeight = static_cast<int>(m_settings.m_widthSampleHeight);
    HDC desktop = ::GetDC(nullptr);
    HBITMAP bitmap = ::CreateCompatibleBitmap(desktop, sampleWidth, sampleHeight);
    HDC memory = ::CreateCompatibleDC(desktop);
    ::ReleaseDC(nullptr, desktop);
    // One of the two may exist without the other, so they are released separately.
    if (!bitmap || !memory) {
        if (memory)
            ::DeleteDC(memory);
        if (bitmap)
            ::DeleteObject(bitmap);
        return nullptr;
    }
    // The old bitmap is selected back before the return, since an image list cannot take a bitmap
    // that is still selected into a device context.
    HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
    const RECT all = {0, 0, sampleWidth, sampleHeight};
    HBRUSH mask = ::CreateSolidBrush(kSampleMask);
    ::FillRect(memory, &all, mask);
    ::DeleteObject(mask);
    // The line runs at half the height, so a sample 21 high has it centred on y = 10.
    HPEN pen = ::CreatePen(PS_SOLID, width, m_settings.m_widthSampleColor);
    HGDIOBJ oldPen = ::SelectObject(memory, pen);
    ::MoveToEx(memory, 0, sampleHeight / 2, nullptr);
    ::LineTo(memory, sampleWidth, sampleHeight / 2);
    ::SelectObject(memory, oldPen);
    ::DeleteObject(pen);
    ::SelectObject(memory, oldBitmap);
    ::DeleteDC(memory);
    return bitmap;
}

// Redraws the sample of one slot and writes the width into its edit field. It does not touch the
// settings; OnApply does that.
void CGeneralPage::ShowWidth(std::size_t slot, int width)
{
    width = std::clamp(width, kMinWidth, kMaxWidth);
    if (HIMAGELIST images = m_widthImages[slot]) {
        // The list is emptied only once a new sample exists, so a failure keeps the old picture.
        // The new image becomes index 0, the one the button was told to show.
        if (HBITMAP sample = MakeWidthSample(width)) {
            ImageList_RemoveAll(images);
            // The image list copies the bitmap, which is why it can be deleted straight after.
            ImageList_AddMasked(images, sample, kSampleMask);
            ::DeleteObject(sample);
        }
    }
    if (m_widthButtons[slot] && m_widthButtons[slot]->Handle())
        ::InvalidateRect(m_widthButtons[slot]->Handle(), nullptr, TRUE);
    ::SetDlgItemInt(m_hwnd, kWidthRows[slot].edit, static_cast<UINT>(width), FALSE);
}

LRESULT CGeneralPage::OnWidthStep(const NMUPDOWN& step)
{
    for (std::size_t i = 0; i < kWidths; ++i) {
        if (step.hdr.hwndFrom == m_upDowns[i]) {
            // The notification comes before the control moves, so the new value is the position
            // plus the step: 5 and -1 show 4. ShowWidth clamps a step past either end.
            ShowWidth(i, step.iPos + step.iDelta);
            break;
        }
    }
    // Zero allows the control to take the step; nonzero would refuse it.
    return 0;
}

bool CGeneralPage::OnApply()
{
    const int selection = static_cast<int>(::SendMessageA(m_languageBox, CB_GETCURSEL, 0, 0));
    // A stored language that is no longer on offer shows no selection; it
    // stays until the user picks another.
    const LangId language = selection < 0 ? m_settings.m_languageId : LanguageAt(m_settings, selection);
    bool changed = false;
    for (std::size_t i = 0; i < kWidths; ++i) {
        const int width = std::clamp(static_cast<int>(::SendMessageW(m_upDowns[i], UDM_GETPOS32, 0, 0)),
                                     kMinWidth, kMaxWidth);
        // The flag gathers differences over the slots, so an unchanged later slot does not clear
        // it.
        changed |= m_settings.m_penWidths[i] != static_cast<std::uint32_t>(width);
        m_settings.m_penWidths[i] = static_cast<std::uint32_t>(width);
    }
    for (std::size_t i = 0; i < kColors; ++i) {
        // A slot without a working button keeps its stored colour.
        if (!m_colorButtons[i] || !m_colorButtons[i]->Handle())
            continue;
        const ColorRef color = m_colorButtons[i]->GetColor();
        changed |= m_settings.m_penColors[i] != color;
        m_settings.m_penColors[i] = color;
    }
    try {
        // Widths and colours are already in the settings object here, so the save for a new
        // language covers them too.
        if (language != m_settings.m_languageId) {
            m_settings.m_languageId = language;
            m_settings.Save();
            const std::wstring text = tamo::ui::Module().LoadString(IDS_LANGUAGE_CHANGED);
            const std::wstring caption = tamo::ui::Module().LoadString(IDS_LANGUAGE_CHANGED_CAPTION);
            ::MessageBoxW(::GetParent(m_hwnd), text.c_str(), caption.c_str(), MB_OK);
        } else if (changed) {
            // The Recording page saves only when it was opened; new widths and
            // colours must not wait for some later save.
            m_settings.Save();
        }
    } catch (...) {
        // A failed save is reported, yet the page still answers true and the new values stay in
        // memory.
        const CApException failure = ToApException(std::current_exception());
        CErrorDlg(static_cast<UINT>(failure.code), failure.message.c_str()).DoModal(::GetParent(m_hwnd));
    }
    return true;
}

void CGeneralPage::RunAndWait(const std::string& program, const std::string& arguments, DWORD waitStepMs)
{
    const std::string folder = SystemFolder();
    if (folder.empty())
        return;
    const std::string path = folder + "\\" + program;
    // Messages are still dispatched during the wait, so this window is disabled to keep the user
    // from working in it or starting a second program.
    HWND foreground = ::GetForegroundWindow();
    if (foreground)
        ::EnableWindow(foreground, FALSE);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    // The quotes keep a path with spaces together as one argument. With no arguments, nothing
    // follows the closing quote.
    std::string line = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
    if (::CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &process)) {
        ::CloseHandle(process.hThread);
        // Each timeout gives waiting messages a turn; the loop ends when the process does.
        while (::WaitForSingleObject(process.hProcess, waitStepMs) == WAIT_TIMEOUT)
            PumpWaitingMessages();
        ::CloseHandle(process.hProcess);
    }
    // Reached after a failed start too, so the window is enabled again in either case.
    if (foreground) {
        ::EnableWindow(foreground, TRUE);
        ::SwitchToThisWindow(foreground, TRUE);
    }
}

void CGeneralPage::OnTabletSetup()
{
    // Control_RunDLL opens the control panel file named after it, here by its full path in the
    // system folder.
    RunAndWait("RUNDLL32.EXE", "Shell32.DLL,Control_RunDLL " + SystemFolder() + "\\tablet.cpl",
               kTabletWaitStepMs);
}

void CGeneralPage::OnVolumeControl()
{
    RunAndWait("sndvol32.exe", "", kVolumeWaitStepMs);
}

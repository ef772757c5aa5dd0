/*
 * Carries the recording settings from the settings object to the dialog's controls and back.
 * WM_INITDIALOG fills the device lists, selects the saved choices and then loads the frame sizes
 * of the selected camera; picking another camera loads them again. Clicks on the two check boxes
 * only change which controls are enabled. m_sizes holds the numbers behind the size list, and
 * OnApply finds the chosen pair there by list index before it saves.
 */
#include "app/recording/CRecordSettingsPage.h"

#include <windowsx.h>

#include <cstdio>
#include <string>

#include "app/recording/RecordNamePattern.h"
#include "recorder/controller/RecordingFailure.h"
#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "app/settings/VideoCaptureSizes.h"
#include "uikit/system/SystemUtils.h"
#include "uikit/ui/CErrorDlg.h"
#include "recorder/EncDeviceEnum.h"

using tamo::ui::Message;

namespace {

constexpr int kNoAudioDeviceDetected = 26011;
// Longest text read back from a control.
constexpr int kMaxControlChars = 1024;

// Both the list entry and the key by which FillVideoSizes finds the saved size again: 640 and 480
// give " 640 x 480", leading space included. A change of format must reach both uses.
std::string SizeText(std::int32_t width, std::int32_t height)
{
    // Enough for any pair: 11 characters for each number, 4 for the rest and the terminator make
    // 27.
    char text[32];
    std::snprintf(text, sizeof text, " %d x %d", static_cast<int>(width), static_cast<int>(height));
    return text;
}

std::string ControlText(HWND control)
{
    char text[kMaxControlChars] = {};
    ::GetWindowTextA(control, text, kMaxControlChars);
    return text;
}

// Empty when nothing is selected or the entry does not fit the buffer.
std::string SelectedText(HWND combo)
{
    const int index = ComboBox_GetCurSel(combo);
    if (index < 0)
        return {};
    const int length =
        static_cast<int>(::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
    // CB_GETLBTEXT is told no buffer size, so the length is checked before the copy. A length of
    // 1024 is refused too, as the terminator needs a byte; a negative one is CB_ERR.
    if (length < 0 || length >= kMaxControlChars)
        return {};
    char text[kMaxControlChars] = {};
    ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// Selects the first entry equal to `text`, case included, and clears the selection when there is
// none.
void SelectExact(HWND combo, const std::string& text)
{
    const int count = ComboBox_GetCount(combo);
    for (int i = 0; i < count; ++i) {
        const int length =
            static_cast<int>(::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
        if (length < 0 || length >= kMaxControlChars)
            continue;
        char item[kMaxControlChars] = {};
        ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        if (text == item) {
            ComboBox_SetCurSel(combo, i);
            return;
        }
    }
    ComboBox_SetCurSel(combo, -1);
}

bool Ticked(HWND check)
{
    return Button_GetCheck(check) == BST_CHECKED;
}

}  // namespace

CRecordSettingsPage::CRecordSettingsPage(CAppSettings& settings)
    : PropertyPage(IDD_RECORD_SETTINGS), m_settings(settings)
{
    Messages().OnMessage(WM_INITDIALOG, [this](Message&) {
        FillPage();
        return TRUE;
    });
    Messages().OnCommand(IDC_RECORD_VIDEO_SOURCE, BN_CLICKED,
                         [this](WORD, WORD, HWND) { EnableFromChecks(); });
    Messages().OnCommand(IDC_RECORD_AUDIO_SOURCE, BN_CLICKED,
                         [this](WORD, WORD, HWND) { EnableFromChecks(); });
    Messages().OnCommand(IDC_RECORD_VIDEO_DEVICE, CBN_SELCHANGE, [this](WORD, WORD, HWND) {
        try {
            FillVideoSizes();
        } catch (...) {
            const CApException failure = ToApException(std::current_exception());
            CErrorDlg(static_cast<UINT>(failure.code), failure.message.c_str()).DoModal(GetActiveWindow());
        }
    });
}

void CRecordSettingsPage::FillPage()
{
    if (!::SetWindowTextA(GetDlgItem(IDC_RECORD_FILE_NAME),
                          AnsiFromWide(m_settings.m_recordNamePattern).c_str())) {
        MessageBeep(MB_ICONEXCLAMATION);
        ::SetFocus(GetDlgItem(IDC_RECORD_FILE_NAME));
    }
    const HWND audioCombo = GetDlgItem(IDC_RECORD_AUDIO_DEVICE);
    const HWND videoCombo = GetDlgItem(IDC_RECORD_VIDEO_DEVICE);
    const HWND videoCheck = GetDlgItem(IDC_RECORD_VIDEO_SOURCE);
    const HWND audioCheck = GetDlgItem(IDC_RECORD_AUDIO_SOURCE);
    try {
        morvu::CEncAudioDeviceEnum audio;
        audio.Enumerate();
        // Ends the fill through the catch below: the box is shown, and the camera list and check
        // boxes are not reached.
        if (audio.Names().empty())
            throw CApException(kNoAudioDeviceDetected, "");
        for (const std::wstring& name : audio.Names())
            ::SendMessageA(audioCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(AnsiFromWide(name).c_str()));

        morvu::CEncVideoDeviceEnum video;
        video.Enumerate();
        for (const std::wstring& name : video.Names())
            ::SendMessageA(videoCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(AnsiFromWide(name).c_str()));
        ::EnableWindow(videoCombo, !video.Names().empty());

        // The saved names are converted in the same way as the list entries, so that equal names
        // compare equal.
        SelectExact(audioCombo, AnsiFromWide(m_settings.m_audioDevice));
        SelectExact(videoCombo, AnsiFromWide(m_settings.m_videoDevice));
        const bool haveVideo = ComboBox_GetCount(videoCombo) > 0;
        ::EnableWindow(videoCheck, haveVideo);
        Button_SetCheck(videoCheck, m_settings.m_cameraEnabled ? BST_CHECKED : BST_UNCHECKED);
        ::EnableWindow(videoCombo, haveVideo && Ticked(videoCheck));
        ::EnableWindow(audioCheck, ComboBox_GetCount(audioCombo) > 0);
        Button_SetCheck(audioCheck, m_settings.m_audioEnabled ? BST_CHECKED : BST_UNCHECKED);
        ::EnableWindow(audioCombo, Ticked(audioCheck));
        // Comes last, because it asks whether the camera check box is enabled and which camera is
        // selected, both settled above.
        FillVideoSizes();
    } catch (...) {
        const CApException failure = ToApException(std::current_exception());
        CErrorDlg(static_cast<UINT>(failure.code), failure.message.c_str()).DoModal(GetActiveWindow());
    }
}

void CRecordSettingsPage::FillVideoSizes()
{
    const HWND sizeCombo = GetDlgItem(IDC_RECORD_VIDEO_SIZE);
    // Tests whether the box is enabled, not whether it is ticked: with a camera present the sizes
    // are loaded even while it is switched off.
    if (::IsWindowEnabled(GetDlgItem(IDC_RECORD_VIDEO_SOURCE))) {
        m_sizes.clear();
        EnumVideoCaptureSizes(SelectedText(GetDlgItem(IDC_RECORD_VIDEO_DEVICE)).c_str(), m_sizes);
        if (!m_sizes.empty()) {
            ComboBox_ResetContent(sizeCombo);
            for (const auto& [width, height] : m_sizes)
                ::SendMessageA(sizeCombo, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(SizeText(width, height).c_str()));
            ::EnableWindow(sizeCombo, TRUE);
        } else {
            ::EnableWindow(sizeCombo, FALSE);
        }
    }
    SelectExact(sizeCombo, SizeText(m_settings.m_videoWidth, m_settings.m_videoHeight));
    // The saved size may not be among this camera's sizes; the first entry then stands in, so that
    // a filled list has a selection.
    if (ComboBox_GetCurSel(sizeCombo) < 0 && ComboBox_GetCount(sizeCombo) > 0)
        ComboBox_SetCurSel(sizeCombo, 0);
}

// Changes no selection. OnApply reads disabled lists as well, so a device stays stored while its
// box is unticked.
void CRecordSettingsPage::EnableFromChecks()
{
    const bool video = Ticked(GetDlgItem(IDC_RECORD_VIDEO_SOURCE));
    ::EnableWindow(GetDlgItem(IDC_RECORD_VIDEO_DEVICE), video);
    ::EnableWindow(GetDlgItem(IDC_RECORD_VIDEO_SIZE), video);
    ::EnableWindow(GetDlgItem(IDC_RECORD_AUDIO_DEVICE), Ticked(GetDlgItem(IDC_RECORD_AUDIO_SOURCE)));
}

bool CRecordSettingsPage::OnApply()
{
    const std::string typed = ControlText(GetDlgItem(IDC_RECORD_FILE_NAME));
    m_settings.m_audioDevice = WideFromAnsi(SelectedText(GetDlgItem(IDC_RECORD_AUDIO_DEVICE)));
    m_settings.m_videoDevice = WideFromAnsi(SelectedText(GetDlgItem(IDC_RECORD_VIDEO_DEVICE)));
    m_settings.m_cameraEnabled = Ticked(GetDlgItem(IDC_RECORD_VIDEO_SOURCE));
    m_settings.m_audioEnabled = Ticked(GetDlgItem(IDC_RECORD_AUDIO_SOURCE));
    const int size = ComboBox_GetCurSel(GetDlgItem(IDC_RECORD_VIDEO_SIZE));
    // FillVideoSizes can empty m_sizes and leave the old entries in the list. An index past the
    // end of m_sizes, or no selection, keeps the stored size.
    if (size >= 0 && static_cast<std::size_t>(size) < m_sizes.size()) {
        m_settings.m_videoWidth = m_sizes[static_cast<std::size_t>(size)].first;
        m_settings.m_videoHeight = m_sizes[static_cast<std::size_t>(size)].second;
    }
    const std::string pattern = MakeRecordNamePattern(typed, m_settings.m_movieFolder);
    if (!pattern.empty())
        m_settings.m_recordNamePattern = WideFromAnsi(pattern);
    m_settings.Save();
    return true;
}

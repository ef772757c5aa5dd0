/*
 * Wires up a dialog whose button clicks become messages posted to another program's window. The
 * constructor registers every handler; the captions are filled in at WM_INITDIALOG, once the
 * controls exist, from a file that is read again for each dialog.
 */
#include "uikit/ui/CCameraPanelDlg.h"

#include <vector>

#include "uikit/resource/ResourceIds.h"
#include "uikit/ui/UiText.h"
#include "uikit/ui/WindowPlacement.h"

using tamo::ui::Message;

namespace {

// Up to `maxBytes` of the file; empty when it cannot be read.
std::string ReadFileStart(const std::string& path, DWORD maxBytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    // The buffer starts at full size and is cut to the count really read, so a short file gives a
    // short string and a failed read an empty one.
    std::string bytes(maxBytes, '\0');
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), maxBytes, &read, nullptr))
        read = 0;
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

}  // namespace

CCameraPanelDlg::CCameraPanelDlg(std::string programFolder)
    : Dialog(IDD_CAMERA_PANEL), m_programFolder(std::move(programFolder))
{
    Messages().OnMessage(WM_INITDIALOG, [this](Message&) {
        LoadCaptions();
        CenterOverParent(m_hwnd);
        return 1;
    });
    // The posted number counts from 1: the first button's id minus (first id - 1) is 1.
    Messages().OnCommandRange(
        IDC_CAMERA_FIRST_BUTTON, IDC_CAMERA_LAST_BUTTON, BN_CLICKED, [](WORD, WORD id, HWND) {
            // The companion is looked up at every click; without it nothing is sent.
            if (HWND companion = FindWindowA(nullptr, kCameraCompanionTitle))
                PostMessageA(companion, kCameraCompanionMessage, id - (IDC_CAMERA_FIRST_BUTTON - 1), 0);
        });
    Messages().OnCommand(IDC_CAMERA_EXTRA, [](WORD, WORD, HWND) {});
    Messages().OnCommand(IDOK, [this](WORD, WORD, HWND) { EndDialog(IDOK); });
    Messages().OnCommand(IDCANCEL, [this](WORD, WORD, HWND) { EndDialog(IDCANCEL); });
}

void CCameraPanelDlg::LoadCaptions()
{
    const std::string text = ReadFileStart(m_programFolder + kCameraCaptionsFile, kMaxCaptionsFileBytes);
    const std::vector<std::string> words = SplitCaptionWords(text);
    // Word i goes to control id first + i; a button without a word keeps its present text.
    for (size_t i = 0; i < words.size(); ++i)
        ::SetDlgItemTextA(m_hwnd, IDC_CAMERA_FIRST_BUTTON + static_cast<int>(i), words[i].c_str());
}

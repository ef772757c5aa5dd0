/*
 * Lets the user build and reorder a list of file paths, with the list box itself as the only store
 * while the dialog is open. AddPaths and OnMove change the list box directly, and OnClose copies
 * its texts to m_paths just before the dialog ends. AddPaths therefore needs the dialog window to
 * exist, and Paths is of use only after the dialog has closed.
 */
#include "uikit/ui/CImportImagesDlg.h"

#include "uikit/resource/ResourceIds.h"
#include "platform/ui/FileDialog.h"

using tamo::ui::Message;

namespace {

// Pairs of a label and its patterns, divided by bars; a double bar ends the list.
constexpr wchar_t kImageFilter[] =
    L"Image Files (*.bmp; *.jpg; *.wmf; *.gif)|*.bmp;*.jpg;*.wmf;*.gif|All Files (*.*)|*.*||";
constexpr wchar_t kDefaultExtension[] = L"bmp;jpg;wmf;gif";

// Returns the text of one entry; an empty entry and an invalid index both give an empty string.
std::wstring ListText(HWND list, int index)
{
    const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0)
        return {};
    // LB_GETTEXT also writes a terminating null, which the reported length leaves out; the resize
    // below cuts it off again.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied =
        ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

}  // namespace

CImportImagesDlg::CImportImagesDlg(std::wstring initialFolder)
    : Dialog(IDD_IMPORT_IMAGES), m_initialFolder(std::move(initialFolder))
{
    // Nothing is selected when the dialog opens, so there is nothing to move yet.
    Messages().OnMessage(WM_INITDIALOG, [this](Message&) {
        ::EnableWindow(GetDlgItem(IDC_IMPORT_MOVE_UP), FALSE);
        ::EnableWindow(GetDlgItem(IDC_IMPORT_MOVE_DOWN), FALSE);
        return TRUE;
    });
    Messages().OnCommand(IDC_IMPORT_LIST, LBN_SELCHANGE, [this](WORD, WORD, HWND) { OnSelectionChange(); });
    Messages().OnCommand(IDC_IMPORT_ADD_MORE, BN_CLICKED, [this](WORD, WORD, HWND) { OnAddMore(); });
    Messages().OnCommand(IDC_IMPORT_MOVE_UP, BN_CLICKED, [this](WORD, WORD, HWND) { OnMove(-1); });
    Messages().OnCommand(IDC_IMPORT_MOVE_DOWN, BN_CLICKED, [this](WORD, WORD, HWND) { OnMove(1); });
    Messages().OnCommand(IDOK, [this](WORD, WORD id, HWND) { OnClose(id); });
    Messages().OnCommand(IDCANCEL, [this](WORD, WORD id, HWND) { OnClose(id); });
}

HWND CImportImagesDlg::List() const
{
    return GetDlgItem(IDC_IMPORT_LIST);
}

void CImportImagesDlg::OnSelectionChange()
{
    HWND list = List();
    // LB_GETCURSEL gives -1 without a selection, which disables both buttons. With three entries,
    // index 0 allows only down, 1 both and 2 only up.
    const int selected = static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0));
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    ::EnableWindow(GetDlgItem(IDC_IMPORT_MOVE_UP), selected > 0);
    ::EnableWindow(GetDlgItem(IDC_IMPORT_MOVE_DOWN), count > 0 && selected >= 0 && selected < count - 1);
}

void CImportImagesDlg::AddPaths(const std::vector<std::wstring>& paths)
{
    for (const std::wstring& path : paths)
        ::SendMessageW(List(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

void CImportImagesDlg::OnAddMore()
{
    tamo::ui::FileDialog dialog(tamo::ui::FileDialogKind::Open, kImageFilter,
                                OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY, kDefaultExtension, m_initialFolder,
                                kFileBufferChars);
    if (dialog.DoModal(m_hwnd))
        AddPaths(dialog.Paths());
}

void CImportImagesDlg::OnMove(int step)
{
    HWND list = List();
    const int selected = static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0));
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    const int target = selected + step;
    // Stops at either end of the list and when nothing is selected.
    if (selected < 0 || target < 0 || target >= count)
        return;
    // The text must be read before the entry is deleted. The target index holds for the shortened
    // list too: moving B down in A, B, C leaves A, C, and inserting at 2 gives A, C, B.
    const std::wstring text = ListText(list, selected);
    ::SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
    ::SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(target),
                   reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
}

void CImportImagesDlg::OnClose(WORD id)
{
    // Runs for OK and Cancel alike, so the paths are filled either way and only the dialog's
    // result tells the two apart. Clearing first keeps a second run from adding to the paths of
    // the first.
    m_paths.clear();
    HWND list = List();
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        m_paths.push_back(ListText(list, i));
    EndDialog(id);
}

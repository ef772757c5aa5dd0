#pragma once
// The system's open and save dialogs with a '|'-separated filter.
#include <windows.h>

#include <string>
#include <vector>

namespace tamo::ui {

enum class FileDialogKind { Open, Save };

class FileDialog {
public:
    // `filter` is '|'-separated ("Pictures|*.bmp;*.jpg|All Files (*.*)|*.*||");
    // `flags` are OFN_ flags, OFN_EXPLORER is always added.
    FileDialog(FileDialogKind kind, const std::wstring& filter, DWORD flags,
               std::wstring defaultExtension = {}, std::wstring initialFolder = {},
               size_t bufferChars = kDefaultBufferChars);

    // True when the user chose a file; false on cancel or failure (also when
    // the chosen names do not fit the buffer).
    bool DoModal(HWND owner);

    // The chosen files with full paths, in the dialog's order.
    const std::vector<std::wstring>& Paths() const { return m_paths; }
    std::wstring Path() const { return m_paths.empty() ? std::wstring() : m_paths.front(); }

    // The initial file name shown in the dialog.
    void SetFileName(const std::wstring& name) { m_fileName = name; }

    static constexpr size_t kDefaultBufferChars = 260;

private:
    FileDialogKind m_kind;
    std::wstring m_filter;
    DWORD m_flags;
    std::wstring m_defaultExtension;
    std::wstring m_initialFolder;
    size_t m_bufferChars;
    std::wstring m_fileName;
    std::vector<std::wstring> m_paths;
};

}  // namespace tamo::ui

/*
 * Fills an OPENFILENAMEW from the stored settings, shows the system dialog and turns the text it
 * leaves in the buffer into a list of paths.
 */
#include "platform/ui/FileDialog.h"

#include <commdlg.h>

#include "platform/ui/FileDialogFilter.h"

namespace tamo::ui {

FileDialog::FileDialog(FileDialogKind kind, const std::wstring& filter, DWORD flags,
                       std::wstring defaultExtension, std::wstring initialFolder, size_t bufferChars)
    : m_kind(kind),
      m_filter(FileDialogFilter(filter)),
      m_flags(flags | OFN_EXPLORER),
      m_defaultExtension(std::move(defaultExtension)),
      m_initialFolder(std::move(initialFolder)),
      m_bufferChars(bufferChars < 2 ? 2 : bufferChars)
{}

bool FileDialog::DoModal(HWND owner)
{
    // Emptied first, so a cancelled run leaves no paths from an earlier one.
    m_paths.clear();
    std::wstring buffer(m_bufferChars, L'\0');
    // At most m_bufferChars - 1 characters are copied, 259 of 260, because copy adds no terminator
    // and the last NUL must stay.
    m_fileName.copy(buffer.data(), m_bufferChars - 1);

    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = m_filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(m_bufferChars);
    ofn.lpstrInitialDir = m_initialFolder.empty() ? nullptr : m_initialFolder.c_str();
    ofn.lpstrDefExt = m_defaultExtension.empty() ? nullptr : m_defaultExtension.c_str();
    ofn.Flags = m_flags;

    const BOOL chosen = m_kind == FileDialogKind::Open ? ::GetOpenFileNameW(&ofn) : ::GetSaveFileNameW(&ofn);
    if (!chosen)
        return false;
    // Several names lie behind the first NUL, so the split needs the whole buffer, while c_str()
    // below stops at that NUL.
    if (m_flags & OFN_ALLOWMULTISELECT) {
        m_paths = SplitMultiSelectResult(buffer);
    } else {
        m_paths.push_back(buffer.c_str());
    }
    return !m_paths.empty();
}

}  // namespace tamo::ui

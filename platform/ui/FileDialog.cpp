#include "platform/ui/FileDialog.h"

#include <commdlg.h>

#include "platform/ui/FileDialogFilter.h"

namespace tamo::ui {

FileDialog::FileDialog(FileDialogKind kind, const std::wstring& filter, DWORD flags, std::wstring defaultExtension,
                       std::wstring initialFolder, size_t bufferChars)
    : kind_(kind),
      filter_(FileDialogFilter(filter)),
      flags_(flags | OFN_EXPLORER),
      defaultExtension_(std::move(defaultExtension)),
      initialFolder_(std::move(initialFolder)),
      bufferChars_(bufferChars < 2 ? 2 : bufferChars) {}

bool FileDialog::DoModal(HWND owner) {
  paths_.clear();
  std::wstring buffer(bufferChars_, L'\0');
  fileName_.copy(buffer.data(), bufferChars_ - 1);

  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter_.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(bufferChars_);
  ofn.lpstrInitialDir = initialFolder_.empty() ? nullptr : initialFolder_.c_str();
  ofn.lpstrDefExt = defaultExtension_.empty() ? nullptr : defaultExtension_.c_str();
  ofn.Flags = flags_;

  const BOOL chosen = kind_ == FileDialogKind::Open ? ::GetOpenFileNameW(&ofn) : ::GetSaveFileNameW(&ofn);
  if (!chosen) return false;
  if (flags_ & OFN_ALLOWMULTISELECT) {
    paths_ = SplitMultiSelectResult(buffer);
  } else {
    paths_.push_back(buffer.c_str());
  }
  return !paths_.empty();
}

}  // namespace tamo::ui

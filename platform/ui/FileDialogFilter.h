#pragma once
// The text forms that the system's file dialogs use, without windows.h so
// that they build and are tested natively too.
#include <string>
#include <vector>

namespace tamo::ui {

// "Text (*.txt)|*.txt|All Files (*.*)|*.*||" -> the same with every '|' made a
// NUL and the list ended by two NULs, as the dialogs' filter field wants.
// Works on both character types; an empty filter gives an empty list.
std::wstring FileDialogFilter(const std::wstring& barSeparated);
std::string FileDialogFilter(const std::string& barSeparated);

// The file names that a multi-select dialog returns: either one full path, or
// the folder, a NUL, and each name followed by a NUL, ended by a second NUL.
// `buffer` is the whole buffer; the names are joined to the folder.
std::vector<std::wstring> SplitMultiSelectResult(const std::wstring& buffer);

}  // namespace tamo::ui

#pragma once
// Collects an ordered list of picture files to import as new pages
// (template 282): "Add More" adds files, "Move Up" and "Move Down" reorder.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CImportImagesDlg : public tamo::ui::Dialog {
public:
    // `initialFolder` is where the file dialog opens.
    explicit CImportImagesDlg(std::wstring initialFolder = {});

    // The list's texts in order, filled when the dialog ends.
    const std::vector<std::wstring>& Paths() const { return m_paths; }

    // Adds paths at the end of the list (what "Add More" does with the
    // files chosen).
    void AddPaths(const std::vector<std::wstring>& paths);

    // Room for the names of many files chosen at once.
    static constexpr size_t kFileBufferChars = 32768;

private:
    void OnAddMore();
    void OnMove(int step);
    void OnSelectionChange();
    void OnClose(WORD id);
    HWND List() const;

    std::wstring m_initialFolder;
    std::vector<std::wstring> m_paths;
};

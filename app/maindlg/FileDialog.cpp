/*
 * Wraps the system's ANSI file dialogs into one call that returns a path or nothing, and rewrites
 * the numbered items of a recent-file popup in place.
 */
#include "app/maindlg/FileDialog.h"

#include <commdlg.h>

#include <cstdio>
#include <vector>

#include "uikit/resource/ResourceIds.h"

namespace {

// The system's dialogs take a file buffer of this size.
constexpr size_t kFileBufferChars = 260;

// Returning 0 leaves each message to the dialog's own processing.
UINT_PTR CALLBACK QuietHook(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

}  // namespace

std::optional<std::string> AskFileName(bool save, HWND owner, const char* filter,
                                       const char* defaultExtension, const std::string& initialFolder)
{
    // The dialog wants its filter parts ended by NUL and the list by a second one: "Text|*.txt"
    // becomes two strings, closed by the NUL pushed below and the one c_str() supplies.
    std::string systemFilter(filter);
    for (char& c : systemFilter) {
        if (c == '|')
            c = '\0';
    }
    systemFilter.push_back('\0');
    std::vector<char> file(kFileBufferChars, '\0');

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = systemFilter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrDefExt = defaultExtension;
    dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    dialog.lpfnHook = QuietHook;
    const BOOL chosen = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    // A path too long for the buffer also makes the call fail, so it looks like a cancel to the
    // caller.
    if (!chosen || file[0] == '\0')
        return std::nullopt;
    return std::string(file.data());
}

void FillRecentFileMenu(HMENU popup, const std::vector<std::string>& paths)
{
    if (!popup || GetMenuItemID(popup, 0) != ID_RECENT_FILE_FIRST)
        return;
    for (UINT i = 0; i <= ID_RECENT_FILE_LAST - ID_RECENT_FILE_FIRST; ++i) {
        const UINT id = ID_RECENT_FILE_FIRST + i;
        if (i < paths.size()) {
            char text[MAX_PATH + 16];
            // The digit after '&' is the item's access key; snprintf cuts an overlong path and
            // still terminates it.
            std::snprintf(text, sizeof text, "&%u %s", i, paths[i].c_str());
            ModifyMenuA(popup, id, MF_BYCOMMAND | MF_STRING, id, text);
        } else {
            DeleteMenu(popup, id, MF_BYCOMMAND);
        }
    }
}

#pragma once
// The system's open and save dialogs as the main dialog's file commands use
// them: explorer style with a hook (so they can be resized), no read-only
// box and no overwrite prompt.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// `filter` is written with '|' between its parts. `initialFolder` empty
// leaves the folder to the system. Empty result: cancelled.
std::optional<std::string> AskFileName(bool save, HWND owner, const char* filter,
                                       const char* defaultExtension, const std::string& initialFolder = {});

// Replaces the items 2401-2405 of a recent-file popup with "&<i> <path>"
// for the paths there are and removes the others. A popup that no longer
// starts with 2401 is left as it is.
void FillRecentFileMenu(HMENU popup, const std::vector<std::string>& paths);

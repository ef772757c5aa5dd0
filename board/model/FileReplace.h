#pragma once
// Putting a finished file in place of another in one step, so that a reader
// sees either the old file or the new one, never a mixture. Paths are narrow
// (the active code page on Windows).

#include <string>

// Moves `source` onto `target`, replacing it, in one step (on Windows
// MoveFileEx with replace and write-through). False when it failed; both
// files are then as they were.
bool ReplaceFileWith(const std::string& source, const std::string& target);

// Deletes the file when it exists; failures are ignored.
void RemoveFileQuietly(const std::string& path);

#pragma once
// Putting a finished file in place of another in one step, so that a reader
// sees either the old file or the new one, never a mixture, even after a
// power cut. Paths are narrow (the active code page on Windows).

#include <string>

// Creates an empty file of a fresh, unique name in the folder of `target`
// (so the later replace cannot cross volumes) and returns its path; empty
// when none could be created. Never names an existing file.
std::string CreateTemporaryFileBeside(const std::string& target);

// Forces the file's written data onto the disk. False when it failed.
bool FlushFileToDisk(const std::string& path);

// Moves `source` onto `target`, replacing it, in one step (on Windows
// MoveFileEx with replace and write-through). False when it failed; both
// files are then as they were.
bool ReplaceFileWith(const std::string& source, const std::string& target);

// Puts a copy of `source` in place of `target` in one step, also when the
// two are on different volumes: the bytes go to a temporary file beside
// the target, are forced onto the disk, and that file then replaces the
// target. False when any step failed; the target is then as it was and
// the temporary file is gone. `source` is left as it is.
bool ReplaceFileWithCopyOf(const std::string& source, const std::string& target);

// Moves `source` onto `target`, replacing it: a rename where one can be
// made (same volume), else ReplaceFileWithCopyOf, after which `source`
// stays for its owner to delete. Either way the new bytes are on the disk
// before the target goes (a file may have been written without waiting for
// the disk). False when neither worked; the target is then as it was.
bool MoveFileInPlaceOf(const std::string& source, const std::string& target);

// Deletes the file when it exists; failures are ignored.
void RemoveFileQuietly(const std::string& path);

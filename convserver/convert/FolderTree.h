#pragma once
// Removal of a converter's own scratch folder and what it holds.
#include <string>
#include <vector>

namespace tamo::convserver {

// Deletes the folder's files, empties and removes its sub-folders, then
// removes the folder. Every entry is opened as itself and deleted through
// its handle; each folder is held (not renamable or replaceable) while its
// entries are removed, and links (reparse points) are removed as links,
// never followed, so nothing outside the folder is touched, even when
// someone swaps a part of the tree for a link meanwhile. Read-only files
// stay, and with them the folders above them. Nothing happens when the
// folder cannot be opened.
void RemoveFolderTree(const std::wstring& folder);

// The names of the folder's entries, "." and ".." left out, in the order the
// file system lists them; at most `maxEntries`.
std::vector<std::wstring> ListFolderFiles(const std::wstring& folder, size_t maxEntries);

}  // namespace tamo::convserver

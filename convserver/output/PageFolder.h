#pragma once
// A conversion job's own folder for its page files: a new folder with an
// unguessable name in the user's temporary folder, created exclusively, so
// that no other process can plant or predict a page file. The folder and the
// files in it go with the object.
#include <windows.h>

#include <string>

namespace tamo::convserver {

class PageFolder {
public:
    // Throws std::runtime_error when no folder can be made.
    PageFolder();
    ~PageFolder();
    PageFolder(const PageFolder&) = delete;
    PageFolder& operator=(const PageFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    // A base name for the next page file ("<folder>\page0001"); the caller
    // adds the extension. No file is created.
    std::wstring NextBaseName();

private:
    std::wstring m_path;
    unsigned m_nextNumber = 1;
};

}  // namespace tamo::convserver

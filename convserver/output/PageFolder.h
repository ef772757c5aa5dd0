#pragma once
// A conversion job's own folder for its page files: a new folder with an
// unguessable name in the user's temporary folder, created exclusively, so
// that no other process can plant or predict a page file. The folder and the
// files in it go with the object.
//
// For a service's client the folder's list is its own: the server's account,
// SYSTEM and administrators have full control; the client may list and read
// it and add files (the application exporting slides runs as the client),
// but not rename or delete it or the server's files in it.
#include <windows.h>

#include <string>

#include "convserver/threads/CallerIdentity.h"

namespace tamo::convserver {

class PageFolder {
public:
    // Throws std::runtime_error when no folder can be made. `caller`: the
    // service's client, or null (a local server: the folder inherits).
    explicit PageFolder(const CallerIdentity* caller = nullptr);
    ~PageFolder();
    PageFolder(const PageFolder&) = delete;
    PageFolder& operator=(const PageFolder&) = delete;

    const std::wstring& Path() const { return m_path; }

    // The folder's access list for `caller` as SDDL. Owner: the server; full
    // control for the server, SYSTEM and administrators; for the client the
    // rights above, read on the server's files and full control on what it
    // adds itself (creator owner). Throws std::runtime_error when the
    // accounts cannot be read.
    static std::wstring ClientFolderSddl(const CallerIdentity& caller);
    // A base name for the next page file ("<folder>\page0001"); the caller
    // adds the extension. No file is created.
    std::wstring NextBaseName();

private:
    std::wstring m_path;
    unsigned m_nextNumber = 1;
};

}  // namespace tamo::convserver

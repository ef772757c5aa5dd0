#pragma once
// Where a library named without a folder may be loaded from: the program's
// own folder, the system folder and folders added with AddDllDirectory, and
// never the current folder or PATH, where another user or a downloaded file
// could have put a library of the same name.
#include <windows.h>

namespace tamo::security {

class LibrarySearch {
public:
    // Restricts the process's library search as above. Call first thing in
    // a program's entry, before anything loads a library by name. False when
    // the system lacks SetDefaultDllDirectories (the current folder is still
    // taken out of the search then).
    static bool Restrict();
};

}  // namespace tamo::security

/*
 * Releases a job's spool file: the destructor closes it but leaves it on disk, while Discard also
 * deletes it.
 */
#include "vprinter/spooltap/DocInfo.h"

namespace tamo::vprinter {

DocInfo::~DocInfo()
{
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
}

void DocInfo::Discard()
{
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        // Keeps the destructor from closing the handle again.
        file = INVALID_HANDLE_VALUE;
    }
    if (!tempPath.empty())
        ::DeleteFileW(tempPath.c_str());
}

}  // namespace tamo::vprinter

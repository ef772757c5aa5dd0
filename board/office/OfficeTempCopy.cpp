/*
 * Copies a document to a fresh name in the temporary folder and owns both files made for it. The
 * constructor either records both names or throws, having deleted any name it reserved.
 */
#include "board/office/OfficeTempCopy.h"

#include <windows.h>

#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

namespace {

std::string Extension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("\\/");
    // A dot before the last slash belongs to a folder: "C:\v1.2\notes" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

}  // namespace

OfficeTempCopy::OfficeTempCopy(const std::string& source)
{
    char folder[MAX_PATH + 1] = {};
    // A result above MAX_PATH is the size needed, not a path; the loop then never runs and the
    // throw follows.
    const DWORD length = ::GetTempPathA(MAX_PATH + 1, folder);
    const std::string extension = Extension(source);
    for (int attempt = 0; attempt < kAttempts && length > 0 && length <= MAX_PATH; ++attempt) {
        char reserved[MAX_PATH] = {};
        if (!::GetTempFileNameA(folder, "WBX", 0, reserved))
            break;
        const std::string copy = reserved + extension;
        // The reserved name is ours; a file that already has the longer name
        // is someone else's and is never overwritten.
        if (::CopyFileA(source.c_str(), copy.c_str(), TRUE)) {
            m_reserved = reserved;
            m_copy = copy;
            return;
        }
        // Read before the delete below, which can change the last error.
        const DWORD error = ::GetLastError();
        ::DeleteFileA(reserved);
        // Only a name clash is worth another attempt; other errors would just repeat.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    throw CApException(kErrImportFileMissing, "file " + source + " not exist");
}

OfficeTempCopy::~OfficeTempCopy()
{
    ::DeleteFileA(m_copy.c_str());
    ::DeleteFileA(m_reserved.c_str());
}

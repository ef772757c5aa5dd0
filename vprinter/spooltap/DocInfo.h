#pragma once
// One print job as the hook sees it. Shared between the job table and the
// calls working on the job; the last holder closes the spool file.
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "log/RefCounted.h"

namespace tamo::vprinter {

class DocInfo : public RefCounted {
public:
    DocInfo() = default;
    DocInfo(const DocInfo&) = delete;
    DocInfo& operator=(const DocInfo&) = delete;

    std::u16string id;
    std::wstring tempPath;
    HANDLE file = INVALID_HANDLE_VALUE;
    uint64_t bytesWritten = 0;
    uint64_t bytesReported = 0;
    // Held while data is written and counted: the spooler may feed one job
    // from two threads.
    std::mutex lock;

    // Closes the spool file and deletes it: for jobs the server never learns of.
    void Discard();

private:
    ~DocInfo() override;
};

}  // namespace tamo::vprinter

#pragma once
// The hook's jobs by the port monitor's job handle. Every call may come on
// another spooler thread; each lookup hands out its own reference.
#include <cstdint>
#include <map>
#include <mutex>

#include "log/RefCounted.h"
#include "vprinter/spooltap/DocInfo.h"

namespace tamo::vprinter {

class JobTable {
public:
    // Files the job, replacing (and returning) an earlier one of that handle.
    RefPtr<DocInfo> Put(uint32_t jobHandle, RefPtr<DocInfo> job);
    RefPtr<DocInfo> Find(uint32_t jobHandle) const;
    // Removes the job of that handle when it is still this job.
    void Remove(uint32_t jobHandle, const DocInfo* job);
    size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::map<uint32_t, RefPtr<DocInfo>> m_jobs;
};

}  // namespace tamo::vprinter

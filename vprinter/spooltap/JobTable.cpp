/*
 * Maps job handles to shared jobs, with each access under m_lock; callers receive a reference of
 * their own, so a job outlives its removal while in use.
 */
#include "vprinter/spooltap/JobTable.h"

namespace tamo::vprinter {

RefPtr<DocInfo> JobTable::Put(uint32_t jobHandle, RefPtr<DocInfo> job)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    // A new handle gets an empty slot here, so its first Put returns an empty reference.
    RefPtr<DocInfo>& slot = m_jobs[jobHandle];
    RefPtr<DocInfo> earlier = slot;
    slot = job;
    return earlier;
}

RefPtr<DocInfo> JobTable::Find(uint32_t jobHandle) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_jobs.find(jobHandle);
    return found == m_jobs.end() ? RefPtr<DocInfo>() : found->second;
}

void JobTable::Remove(uint32_t jobHandle, const DocInfo* job)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_jobs.find(jobHandle);
    // If Put has since stored another job under this handle, that one stays.
    if (found != m_jobs.end() && found->second.Get() == job)
        m_jobs.erase(found);
}

size_t JobTable::Size() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_jobs.size();
}

}  // namespace tamo::vprinter

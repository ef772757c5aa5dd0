/*
 * Maps integer handles to converters held by shared pointers, behind one mutex. Add takes
 * ownership and numbers the converter, Find lends out a counted reference, and Remove drops the
 * table's own. Whichever reference goes last destroys the converter.
 */
#include "docconvert/ConverterEnvironments.h"

#include <climits>

namespace tamo::docconvert {

ConverterEnvironments& ConverterEnvironments::Instance()
{
    // Never destroyed: see the header.
    static auto* environments = new ConverterEnvironments();
    return *environments;
}

HRESULT ConverterEnvironments::Add(std::unique_ptr<IDocConverter> converter, int* handle)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Stopping here keeps m_next++ from overflowing.
    if (m_next == INT_MAX)
        return E_FAIL;
    const int next = m_next++;
    *handle = next;
    try {
        m_table.emplace(next, std::shared_ptr<IDocConverter>(std::move(converter)));
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

bool ConverterEnvironments::Remove(int handle)
{
    std::shared_ptr<IDocConverter> gone;  // released outside the lock
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_table.find(handle);
        if (found == m_table.end())
            return false;
        // Ownership leaves the table first, so erase runs no converter destructor while m_lock is
        // held.
        gone = std::move(found->second);
        m_table.erase(found);
    }
    return true;
}

std::shared_ptr<IDocConverter> ConverterEnvironments::Find(int handle)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_table.find(handle);
    return found == m_table.end() ? nullptr : found->second;
}

}  // namespace tamo::docconvert

#include "platform/wmf/com/WorkQueue.h"

#include <objbase.h>

namespace tamo::wmf {

WorkQueue::WorkQueue(size_t capacity) : m_capacity(capacity), m_thread([this] { Run(); }) {}

WorkQueue::~WorkQueue()
{
    {
        std::lock_guard hold(m_lock);
        m_exit = true;
        m_jobs.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

bool WorkQueue::Post(std::function<void()> job)
{
    std::unique_lock hold(m_lock);
    m_changed.wait(hold, [&] { return m_cancelled || m_exit || m_jobs.size() < m_capacity; });
    if (m_cancelled || m_exit)
        return false;
    m_jobs.push_back(std::move(job));
    m_changed.notify_all();
    return true;
}

bool WorkQueue::Drain()
{
    std::unique_lock hold(m_lock);
    m_changed.wait(hold, [&] { return m_cancelled || m_exit || (m_jobs.empty() && !m_running); });
    return !m_cancelled && !m_exit;
}

void WorkQueue::Cancel()
{
    {
        std::lock_guard hold(m_lock);
        m_cancelled = true;
        m_jobs.clear();
    }
    m_changed.notify_all();
}

void WorkQueue::Restart()
{
    std::lock_guard hold(m_lock);
    m_cancelled = false;
}

void WorkQueue::Run()
{
    // Jobs call back into the application's objects, as Windows Media's own threads do: from the MTA.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RunJobs();
    if (SUCCEEDED(com))
        CoUninitialize();
}

void WorkQueue::RunJobs()
{
    std::unique_lock hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [&] { return m_exit || !m_jobs.empty(); });
        if (m_exit)
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        m_changed.notify_all();
        hold.unlock();
        job();
        hold.lock();
        m_running = false;
        m_changed.notify_all();
    }
}

}  // namespace tamo::wmf

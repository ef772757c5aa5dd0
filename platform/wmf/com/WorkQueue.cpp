#include "platform/wmf/com/WorkQueue.h"

#include <objbase.h>

namespace tamo::wmf {

WorkQueue::WorkQueue(size_t capacity)
    : m_state(std::make_shared<State>(capacity)), m_thread([state = m_state] { Run(state); })
{}

WorkQueue::~WorkQueue()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard hold(m_state->lock);
        m_state->exit = true;
        dropped.swap(m_state->jobs);
    }
    m_state->changed.notify_all();
    // From one of our own jobs the thread cannot be joined: it ends when that job returns.
    if (OnQueueThread())
        m_thread.detach();
    else
        m_thread.join();
}

bool WorkQueue::Post(std::function<void()> job)
{
    State& state = *m_state;
    std::unique_lock hold(state.lock);
    state.changed.wait(hold,
                       [&] { return state.cancelled || state.exit || state.jobs.size() < state.capacity; });
    if (state.cancelled || state.exit)
        return false;
    state.jobs.push_back(std::move(job));
    state.changed.notify_all();
    return true;
}

bool WorkQueue::Drain()
{
    State& state = *m_state;
    std::unique_lock hold(state.lock);
    state.changed.wait(
        hold, [&] { return state.cancelled || state.exit || (state.jobs.empty() && !state.running); });
    return !state.cancelled && !state.exit;
}

void WorkQueue::Cancel()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard hold(m_state->lock);
        m_state->cancelled = true;
        dropped.swap(m_state->jobs);
    }
    m_state->changed.notify_all();
}

void WorkQueue::Restart()
{
    std::lock_guard hold(m_state->lock);
    m_state->cancelled = false;
}

void WorkQueue::Run(const std::shared_ptr<State>& state)
{
    // Jobs call back into the application's objects, as Windows Media's own threads do: from the MTA.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RunJobs(*state);
    if (SUCCEEDED(com))
        CoUninitialize();
}

void WorkQueue::RunJobs(State& state)
{
    std::unique_lock hold(state.lock);
    for (;;) {
        state.changed.wait(hold, [&] { return state.exit || !state.jobs.empty(); });
        if (state.exit)
            return;
        std::function<void()> job = std::move(state.jobs.front());
        state.jobs.pop_front();
        state.running = true;
        state.changed.notify_all();
        hold.unlock();
        job();
        job = nullptr;  // what the job holds goes before the lock is taken again
        hold.lock();
        state.running = false;
        state.changed.notify_all();
    }
}

}  // namespace tamo::wmf

#pragma once
// A thread that runs posted jobs in order. Post blocks while `capacity` jobs
// wait, which holds a fast producer back to the pace of the consumer; Stop
// drops what has not run and joins the thread. The reader runs its statuses
// on one and each output's deliveries on another.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tamo::wmf {

class WorkQueue {
public:
    explicit WorkQueue(size_t capacity);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // False when the queue is stopping and the job was dropped.
    bool Post(std::function<void()> job);
    // Waits until every job posted so far has run; false when stopped meanwhile.
    bool Drain();
    // Drops waiting jobs; later posts are dropped until Restart.
    void Cancel();
    void Restart();
    bool OnQueueThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void Run();
    void RunJobs();

    const size_t m_capacity;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;  // a job is being run
    bool m_cancelled = false;
    bool m_exit = false;
    std::thread m_thread;
};

}  // namespace tamo::wmf

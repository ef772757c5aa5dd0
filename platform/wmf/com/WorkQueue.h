#pragma once
// A thread that runs posted jobs in order. Post blocks while `capacity` jobs
// wait, which holds a fast producer back to the pace of the consumer;
// destroying the queue drops what has not run and joins the thread. The
// reader runs its statuses on one and each output's deliveries on another.
//
// A queue may be destroyed from one of its own jobs (a callback that drops
// the last reference to the reader): the thread then finishes that job and
// exits by itself. What the thread touches lives in a State it shares, so
// it outlives the queue object.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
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
    struct State {
        explicit State(size_t capacity) : capacity(capacity) {}
        const size_t capacity;
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> jobs;
        bool running = false;  // a job is being run
        bool cancelled = false;
        bool exit = false;
    };

    static void Run(const std::shared_ptr<State>& state);
    static void RunJobs(State& state);

    const std::shared_ptr<State> m_state;
    std::thread m_thread;
};

}  // namespace tamo::wmf

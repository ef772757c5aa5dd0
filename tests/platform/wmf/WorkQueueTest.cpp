// The reader's job thread when its owner goes from inside one of its jobs:
// the last reference to a reader can be dropped in a sample or status
// callback, which runs on the very thread the queue would join.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/wmf/com/WorkQueue.h"

namespace tamo::wmf {
namespace {

constexpr auto kWait = std::chrono::seconds(20);

TEST(WorkQueueTest, DestroyedFromItsOwnJobItFinishesThatJobAndDropsTheRest)
{
    std::mutex lock;
    std::condition_variable changed;
    bool posted = false;
    bool finished = false;
    bool laterRan = false;
    auto* queue = new WorkQueue(4);
    ASSERT_TRUE(queue->Post([&] {
        {
            std::unique_lock hold(lock);
            changed.wait(hold, [&] { return posted; });
        }
        EXPECT_TRUE(queue->OnQueueThread());
        delete queue;
        std::lock_guard hold(lock);
        finished = true;
        changed.notify_all();
    }));
    ASSERT_TRUE(queue->Post([&] {
        std::lock_guard hold(lock);
        laterRan = true;
    }));
    {
        std::lock_guard hold(lock);
        posted = true;
    }
    changed.notify_all();
    std::unique_lock hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, kWait, [&] { return finished; }));
    EXPECT_FALSE(laterRan);
}

TEST(WorkQueueTest, DestroyedFromAnotherThreadItWaitsForTheRunningJob)
{
    std::mutex lock;
    std::condition_variable changed;
    bool running = false;
    bool finished = false;
    auto queue = std::make_unique<WorkQueue>(4);
    ASSERT_TRUE(queue->Post([&] {
        {
            std::lock_guard hold(lock);
            running = true;
        }
        changed.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard hold(lock);
        finished = true;
    }));
    {
        std::unique_lock hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, kWait, [&] { return running; }));
    }
    queue.reset();
    std::lock_guard hold(lock);
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace tamo::wmf

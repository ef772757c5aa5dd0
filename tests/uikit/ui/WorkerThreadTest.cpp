// The worker thread: bounded stop that keeps serving the calling thread's
// windows, restart, and no job outliving its object.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "uikit/ui/CWorkerThread.h"

namespace {

// Runs until stopped, counting its rounds.
class CountingJob : public CWorkerThread {
public:
    // The wait belongs in the most derived destructor: once the base destructor runs, rounds and
    // this class's Run are already gone, though the thread could still be using them.
    ~CountingJob() override { StopAndWait(); }
    std::atomic<int> rounds{0};

protected:
    DWORD Run() override
    {
        while (!StopRequested()) {
            ++rounds;
            Sleep(1);
        }
        return 7;
    }
};

// Never looks at the stop event; ends when released.
class StubbornJob : public CWorkerThread {
public:
    // The order matters: Run ends only on release, so waiting first would mean waiting for a loop
    // that nothing has let go.
    ~StubbornJob() override
    {
        release = true;
        StopAndWait();
    }
    std::atomic<bool> release{false};
    // True only while Run is in its loop, which lets a test tell a detached job from a finished
    // one.
    std::atomic<bool> running{false};

protected:
    DWORD Run() override
    {
        running = true;
        while (!release)
            Sleep(5);
        running = false;
        return 0;
    }
};

// Sends a message to a window of the thread that will stop it.
class SendingJob : public CWorkerThread {
public:
    explicit SendingJob(HWND target) : m_target(target) {}
    ~SendingJob() override { StopAndWait(); }
    std::atomic<bool> sending{false};

protected:
    DWORD Run() override
    {
        while (!StopRequested()) {
            // Set before the call, so a reader that sees true knows only that the send is imminent
            // or under way.
            sending = true;
            // A send to another thread's window returns only after that thread has handled it. If
            // the stopping thread merely blocked, each would wait for the other.
            SendMessageW(m_target, WM_USER + 1, 0, 0);
            Sleep(2);
        }
        return 0;
    }

private:
    // Not owned; the window has to outlive the job.
    HWND m_target;
};

// Works on its own members until stopped.
class MemberJob : public CWorkerThread {
public:
    ~MemberJob() override { StopAndWait(); }

protected:
    DWORD Run() override
    {
        while (!StopRequested()) {
            // Appends 0, 1, 2 and so on, and empties the vector once it holds 1001 values. Only
            // the worker thread touches it while running, so it needs no lock.
            m_samples.push_back(static_cast<int>(m_samples.size()));
            if (m_samples.size() > 1000)
                m_samples.clear();
        }
        return 0;
    }

private:
    std::vector<int> m_samples;
};

// Stops itself from its own thread.
class SelfStoppingJob : public CWorkerThread {
public:
    ~SelfStoppingJob() override { StopAndWait(); }
    // -1 until Stop has answered, then 1 for true or 0 for false.
    std::atomic<int> stopResult{-1};

protected:
    DWORD Run() override
    {
        stopResult = Stop(5000) ? 1 : 0;
        return 0;
    }
};

TEST(WorkerThreadTest, StopWithoutStartAndSecondStopAnswerFalse)
{
    CountingJob job;
    EXPECT_FALSE(job.Stop(100));
    ASSERT_TRUE(job.Start());
    EXPECT_TRUE(job.Stop(5000));
    EXPECT_FALSE(job.IsRunning());
    EXPECT_FALSE(job.Stop(100));
}

TEST(WorkerThreadTest, StartWhileRunningFailsAndRestartMakesANewThread)
{
    CountingJob job;
    ASSERT_TRUE(job.Start());
    EXPECT_TRUE(job.IsRunning());
    EXPECT_FALSE(job.Start());
    ASSERT_TRUE(job.Stop(5000));

    ASSERT_TRUE(job.Start());
    // Restarting does not reset rounds, so progress is measured from a value taken after the
    // second Start. The first thread has ended by then, and only the new one can raise it.
    const int before = job.rounds;
    for (int i = 0; i < 200 && job.rounds == before; ++i)
        Sleep(5);
    EXPECT_GT(job.rounds, before) << "the second thread runs with a fresh, unsignalled stop event";
    EXPECT_TRUE(job.Stop(5000));
}

TEST(WorkerThreadTest, StopIsBoundedAndLeavesAStubbornJobRunning)
{
    StubbornJob job;
    ASSERT_TRUE(job.Start());
    // Stop must meet a job that is already in its loop, otherwise the later check of running would
    // prove nothing.
    while (!job.running)
        Sleep(1);
    const DWORD start = GetTickCount();
    // True here does not mean the job has ended: Stop gives up after about 200 ms and still
    // answers true.
    EXPECT_TRUE(job.Stop(200));
    const DWORD elapsedMs = GetTickCount() - start;
    // The lower bound sits below 200 because GetTickCount advances in coarse steps. The unsigned
    // subtraction stays right even if the counter wraps.
    EXPECT_GE(elapsedMs, 150u);
    EXPECT_LT(elapsedMs, 3000u);
    EXPECT_TRUE(job.running) << "the job is never terminated";
    EXPECT_FALSE(job.Start()) << "a detached job still works on this object";
}

// The counter's address must be in GWLP_USERDATA before the first WM_USER + 1 arrives; messages
// sent during creation take the default path and do not need it.
LRESULT CALLBACK CountingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 1) {
        auto* count = reinterpret_cast<std::atomic<int>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        ++*count;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(WorkerThreadTest, StopServesTheMessagesTheJobSendsToTheWaitingThread)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CountingWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"WorkerThreadTestTarget";
    RegisterClassW(&windowClass);
    // A window belongs to the thread that creates it, here the same one that later calls Stop.
    HWND target = CreateWindowW(L"WorkerThreadTestTarget", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(target);
    std::atomic<int> received{0};
    SetWindowLongPtrW(target, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));
    {
        // The inner scope ends the job before the window is destroyed and before received goes
        // away.
        SendingJob job(target);
        ASSERT_TRUE(job.Start());
        for (int i = 0; i < 1000 && !job.sending; ++i)
            Sleep(5);
        ASSERT_TRUE(job.sending);
        Sleep(10);  // the job now waits in SendMessage for this thread
        const DWORD start = GetTickCount();
        EXPECT_TRUE(job.Stop(10000));
        // The limit is half of Stop's own timeout, so a Stop that merely ran out of time fails
        // here.
        EXPECT_LT(GetTickCount() - start, 5000u) << "no deadlock with the job's sent message";
        EXPECT_FALSE(job.IsRunning());
    }
    // This thread runs no message loop and Sleep dispatches nothing, so the count can rise only
    // while the job is being stopped.
    EXPECT_GT(received.load(), 0);
    DestroyWindow(target);
}

TEST(WorkerThreadTest, DestroyingTheObjectWhileItsJobRunsWaitsForTheJob)
{
    // Repeating the deletion lets it catch the job at different points of its work on the vector.
    for (int i = 0; i < 20; ++i) {
        auto* job = new MemberJob;
        ASSERT_TRUE(job->Start());
        Sleep(1);
        delete job;  // the job works on its members until the very end
    }
    auto* stubborn = new StubbornJob;
    ASSERT_TRUE(stubborn->Start());
    delete stubborn;  // released by its destructor, then waited for
}

TEST(WorkerThreadTest, StopFromTheJobsOwnThreadDoesNotWaitForItself)
{
    SelfStoppingJob job;
    ASSERT_TRUE(job.Start());
    // Polls for about two seconds, less than the 5000 ms given to Stop inside the job. A job
    // waiting for itself would still show -1 and fail the next check.
    for (int i = 0; i < 400 && job.stopResult < 0; ++i)
        Sleep(5);
    EXPECT_EQ(job.stopResult.load(), 1);
    EXPECT_FALSE(job.Stop(100)) << "the handles are gone";
}

}  // namespace

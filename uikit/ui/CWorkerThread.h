#pragma once
// A job that runs on a thread of its own while the user-interface thread
// keeps serving windows (the update download, the office import).
//
// Stop signals the stop event and waits for the thread in 10 ms slices while
// it keeps dispatching the calling thread's window messages, so a job that
// sends messages to a window of that thread cannot deadlock it. Stop is
// bounded: a job that outlives the time-out is left running, never
// terminated.
//
// The job's thread holds its own handle of the stop event, so a detached job
// still sees the stop it was given. Because Run works on this object, the
// object must outlive its thread: a derived class calls StopAndWait() first
// thing in its destructor (and the base destructor does the same for what is
// left), so no running job ever touches a destroyed object.
//
// Start, Stop and IsRunning may be called from any thread; Stop called on the
// job's own thread only signals and lets go of the handles.
#include <windows.h>

#include <memory>
#include <mutex>

class CWorkerThread {
public:
    CWorkerThread() = default;
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;
    virtual ~CWorkerThread();

    // Starts a new thread with a new stop event; false while the thread still
    // runs or when the event or thread cannot be made. The argument is unused.
    bool Start(int unused = 0);
    // Signals the stop and waits up to `timeoutMs`, dispatching messages; then
    // lets go of the handles. False when there is nothing to stop (never
    // started, or already stopped).
    bool Stop(DWORD timeoutMs);
    bool IsRunning() const;

    static constexpr DWORD kDestroyTimeoutMs = 30000;
    static constexpr DWORD kStopSliceMs = 10;

protected:
    // The thread body; its result becomes the thread's exit code.
    virtual DWORD Run() = 0;
    // True once the stop was signalled; a job tests it where it can stop.
    bool StopRequested() const;
    // Signals the stop and waits until the thread has ended, however long it
    // takes, dispatching messages. For destructors of derived classes.
    void StopAndWait();

    DWORD m_threadId = 0;
    HANDLE m_thread = nullptr;
    HANDLE m_stopEvent = nullptr;

private:
    static DWORD WINAPI ThreadEntry(LPVOID parameter);
    // Dispatches at most one waiting message of the calling thread.
    static void PumpOneMessage();

    mutable std::mutex m_lock;
    // A handle on the last thread, kept after Stop lets go of it, so that
    // destruction can wait for a detached job.
    HANDLE m_lastThread = nullptr;
};

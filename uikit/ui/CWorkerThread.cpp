/*
 * Runs a virtual job on a Win32 thread and asks it to stop through an event that the job polls.
 * Start hands the thread a duplicate of the event handle, which ThreadEntry keeps in a
 * thread-local for StopRequested. Stop moves the object's handles out under the lock and waits
 * without it, while m_lastThread remains as a second handle for the final wait and for refusing a
 * new start.
 */
#include "uikit/ui/CWorkerThread.h"

namespace {

// What the thread entry needs, owned by the thread: the stop event stays
// valid for the job even after Stop closed the object's handle.
struct ThreadStart {
    CWorkerThread* job;
    HANDLE stopEvent;
};

HANDLE Duplicate(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (!handle || !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// Null on threads that did not come through ThreadEntry, which is how StopRequested tells the
// job's thread from others.
thread_local HANDLE t_stopEvent = nullptr;

}  // namespace

CWorkerThread::~CWorkerThread()
{
    StopAndWait();
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_lastThread)
        CloseHandle(m_lastThread);
    m_lastThread = nullptr;
}

bool CWorkerThread::Start(int)
{
    std::lock_guard<std::mutex> hold(m_lock);
    DWORD exitCode = 0;
    if (m_thread && GetExitCodeThread(m_thread, &exitCode) && exitCode == STILL_ACTIVE)
        return false;
    if (m_lastThread && WaitForSingleObject(m_lastThread, 0) == WAIT_TIMEOUT)
        return false;  // a detached job still works on this object

    // Manual reset keeps the event signalled, so every later poll sees the stop; an auto-reset
    // event would be cleared by the first successful wait.
    HANDLE stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stopEvent)
        return false;
    auto* start = new ThreadStart{this, Duplicate(stopEvent)};
    if (!start->stopEvent) {
        delete start;
        CloseHandle(stopEvent);
        return false;
    }
    DWORD threadId = 0;
    // From here a successful call makes the thread the owner of `start` and its handle; on failure
    // both are released here. The new thread can poll for a stop before the members are set, since
    // it uses its own handle and not the lock.
    HANDLE thread = CreateThread(nullptr, 0, ThreadEntry, start, 0, &threadId);
    if (!thread) {
        CloseHandle(start->stopEvent);
        delete start;
        CloseHandle(stopEvent);
        return false;
    }
    // The old handles are closed only once the new thread exists, so a failed Start leaves the
    // members unchanged.
    if (m_thread)
        CloseHandle(m_thread);
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
    if (m_lastThread)
        CloseHandle(m_lastThread);
    m_thread = thread;
    m_threadId = threadId;
    m_stopEvent = stopEvent;
    m_lastThread = Duplicate(thread);
    return true;
}

DWORD WINAPI CWorkerThread::ThreadEntry(LPVOID parameter)
{
    auto* start = static_cast<ThreadStart*>(parameter);
    if (!start || !start->job) {
        delete start;
        return static_cast<DWORD>(-1);
    }
    CWorkerThread* job = start->job;
    t_stopEvent = start->stopEvent;
    delete start;
    const DWORD result = job->Run();
    CloseHandle(t_stopEvent);
    t_stopEvent = nullptr;
    return result;
}

bool CWorkerThread::StopRequested() const
{
    // On the job's thread its own handle; elsewhere the object's.
    HANDLE event = t_stopEvent;
    if (!event) {
        std::lock_guard<std::mutex> hold(m_lock);
        event = m_stopEvent;
        // With no event, before a start or after Stop, the answer is that a stop is requested.
        if (!event)
            return true;
        return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    }
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

void CWorkerThread::PumpOneMessage()
{
    MSG message;
    // PeekMessageW also delivers messages that other threads have sent to this thread's windows,
    // which releases a job blocked in SendMessage even when the queue is empty.
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Leave the quit for the message loop that waits for it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool CWorkerThread::Stop(DWORD timeoutMs)
{
    HANDLE thread = nullptr;
    HANDLE stopEvent = nullptr;
    DWORD threadId = 0;
    {
        // Take the handles out, so that a second or concurrent Stop finds none.
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_stopEvent || !SetEvent(m_stopEvent))
            return false;
        thread = m_thread;
        stopEvent = m_stopEvent;
        threadId = m_threadId;
        m_thread = nullptr;
        m_stopEvent = nullptr;
    }
    // A thread that waited for its own handle could not end during the wait.
    if (thread && threadId != GetCurrentThreadId()) {
        // Slices are counted, not real time: 25 gives three rounds (0, 10, 20), 0 gives none, and
        // time spent in dispatched handlers is not included.
        for (DWORD elapsedMs = 0; elapsedMs < timeoutMs; elapsedMs += kStopSliceMs) {
            PumpOneMessage();
            if (WaitForSingleObject(thread, kStopSliceMs) != WAIT_TIMEOUT)
                break;
        }
    }
    if (thread)
        CloseHandle(thread);
    CloseHandle(stopEvent);
    return true;
}

bool CWorkerThread::IsRunning() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    DWORD exitCode = 0;
    return m_thread && GetExitCodeThread(m_thread, &exitCode) && exitCode == STILL_ACTIVE;
}

void CWorkerThread::StopAndWait()
{
    Stop(kDestroyTimeoutMs);
    HANDLE last = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Copied under the lock but waited on without it, so a job that calls a locking method can
        // still finish.
        last = m_lastThread;
    }
    if (!last || GetThreadId(last) == GetCurrentThreadId())
        return;
    while (WaitForSingleObject(last, kStopSliceMs) == WAIT_TIMEOUT)
        PumpOneMessage();
}

#pragma once
// A thread that runs one body, once. The body's result becomes the exit
// code. Nothing ever terminates the thread: an owner destroys the object only
// after the thread has ended (ConverterReaper sees to it for converters), and
// the destructor waits for the thread should it still run.
#include <windows.h>

#include <atomic>

namespace tamo::convserver {

class CThreadBase {
public:
    CThreadBase() = default;
    virtual ~CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // False when the thread was started before or cannot be created.
    bool Start();
    // WAIT_OBJECT_0 once the thread has ended; WAIT_FAILED when never started.
    DWORD Wait(DWORD timeoutMs) const;
    // True from Start until the thread has ended.
    bool IsAlive() const;
    // True while the body runs (written by the thread itself).
    bool IsRunning() const { return m_running.load(); }
    // -1 until the body has returned.
    LONG ExitCode() const { return m_exitCode.load(); }
    HANDLE Handle() const { return m_thread; }

protected:
    // The thread body.
    virtual LONG Run() = 0;
    // For derived destructors: waits until the thread has ended, so that no
    // member is destroyed under it.
    void Join();

private:
    static unsigned __stdcall ThreadMain(void* self);

    std::atomic<bool> m_running{false};
    HANDLE m_thread = nullptr;
    unsigned m_threadId = 0;
    std::atomic<LONG> m_exitCode{-1};
};

}  // namespace tamo::convserver

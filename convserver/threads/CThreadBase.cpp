/*
 * Runs the derived class's Run once on a C runtime thread and keeps that thread's handle until
 * destruction. Waits go through the handle, which stays valid after the thread has ended.
 */
#include "convserver/threads/CThreadBase.h"

#include <process.h>

namespace tamo::convserver {

namespace {

constexpr LONG kUnexpectedExceptionExit = 100;

}  // namespace

CThreadBase::~CThreadBase()
{
    // The derived part is already gone here; a class whose Run uses its own members must Join in
    // its own destructor.
    Join();
    if (m_thread)
        ::CloseHandle(m_thread);
}

bool CThreadBase::Start()
{
    if (m_thread)
        return false;
    const uintptr_t handle = ::_beginthreadex(nullptr, 0, &CThreadBase::ThreadMain, this, 0, &m_threadId);
    m_thread = reinterpret_cast<HANDLE>(handle);
    // A failed creation leaves the handle null, so Start may be tried again.
    return m_thread != nullptr;
}

DWORD CThreadBase::Wait(DWORD timeoutMs) const
{
    if (!m_thread)
        return WAIT_FAILED;
    return ::WaitForSingleObject(m_thread, timeoutMs);
}

bool CThreadBase::IsAlive() const
{
    return m_thread && ::WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT;
}

void CThreadBase::Join()
{
    if (m_thread)
        ::WaitForSingleObject(m_thread, INFINITE);
}

unsigned __stdcall CThreadBase::ThreadMain(void* self)
{
    auto* thread = static_cast<CThreadBase*>(self);
    thread->m_running.store(true);
    LONG result = kUnexpectedExceptionExit;
    try {
        result = thread->Run();
    } catch (...) {
        // A body lets nothing escape; should one, the thread still ends cleanly.
    }
    // Stored before the flag clears, so whoever sees the run end reads the final code.
    thread->m_exitCode.store(result);
    thread->m_running.store(false);
    return static_cast<unsigned>(result);
}

}  // namespace tamo::convserver

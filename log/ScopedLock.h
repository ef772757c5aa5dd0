#pragma once

#include "log/LogLock.h"

// Holds a LogLock for its own lifetime, also while an exception passes.
class ScopedLock {
public:
    explicit ScopedLock(LogLock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~ScopedLock() { m_lock.Leave(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    LogLock& m_lock;
};

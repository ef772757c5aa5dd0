#pragma once
// Intrusive, interlocked reference counting for the remote screen client.
//
// Stand-in until the logging library's RefCounted/RefPtr land on this
// branch; only RefPtr is used by callers.

#include <atomic>

namespace morvu {

class RefCounted {
public:
    virtual ~RefCounted() = default;

    void AddRef() { m_refcount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_refcount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

protected:
    RefCounted() = default;

private:
    std::atomic<long> m_refcount{0};
};

template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    RefPtr(const RefPtr& other) : RefPtr(other.m_p) {}
    ~RefPtr() { if (m_p) m_p->Release(); }
    RefPtr& operator=(const RefPtr& other)
    {
        T* old = m_p;
        m_p = other.m_p;
        if (m_p) m_p->AddRef();
        if (old) old->Release();
        return *this;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace morvu

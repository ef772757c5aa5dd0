#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// Intrusive reference-counted base, meant to be inherited virtually. An object
// starts with a count of 0; the first RefPtr that takes it brings it to 1 and
// the holder that brings it back to 0 deletes it through the virtual
// destructor. Counts change only by atomic increment and decrement, so holders
// may be copied and dropped on any thread.
class RefCounted {
public:
    void AddRef() const noexcept { m_refcount.fetch_add(1, std::memory_order_relaxed); }

    // For tests and diagnostics only: another thread may change it at once.
    std::int32_t RefCount() const noexcept { return m_refcount.load(std::memory_order_relaxed); }

    void Release() const noexcept
    {
        if (m_refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }

protected:
    RefCounted() noexcept = default;
    // A copy is a new object: it starts without holders.
    RefCounted(const RefCounted&) noexcept {}
    RefCounted& operator=(const RefCounted&) noexcept { return *this; }
    virtual ~RefCounted() = default;

private:
    mutable std::atomic<std::int32_t> m_refcount{0};
};

// Holder of one RefCounted object (or of none).
template <class T>
class RefPtr {
public:
    RefPtr() noexcept = default;
    RefPtr(std::nullptr_t) noexcept {}
    RefPtr(T* object) noexcept : m_object(object) { AddRefIfAny(m_object); }
    RefPtr(const RefPtr& other) noexcept : m_object(other.m_object) { AddRefIfAny(m_object); }
    RefPtr(RefPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefPtr(const RefPtr<U>& other) noexcept : m_object(other.Get())
    {
        AddRefIfAny(m_object);
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefPtr(RefPtr<U>&& other) noexcept : m_object(other.Detach())
    {}

    ~RefPtr() { ReleaseIfAny(m_object); }

    // The new object gains its reference before the old one loses its own, so
    // assigning an object to the holder that already keeps it is safe.
    RefPtr& operator=(T* object) noexcept
    {
        AddRefIfAny(object);
        ReleaseIfAny(std::exchange(m_object, object));
        return *this;
    }
    RefPtr& operator=(const RefPtr& other) noexcept { return *this = other.m_object; }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other) {
            ReleaseIfAny(std::exchange(m_object, std::exchange(other.m_object, nullptr)));
        }
        return *this;
    }

    void Reset() noexcept { ReleaseIfAny(std::exchange(m_object, nullptr)); }

    // Hands the reference over to the caller, who must release it.
    T* Detach() noexcept { return std::exchange(m_object, nullptr); }

    T* Get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    friend bool operator==(const RefPtr& a, const RefPtr& b) noexcept { return a.m_object == b.m_object; }
    friend bool operator==(const RefPtr& a, const T* b) noexcept { return a.m_object == b; }

private:
    static void AddRefIfAny(T* object) noexcept
    {
        if (object) {
            object->AddRef();
        }
    }
    static void ReleaseIfAny(T* object) noexcept
    {
        if (object) {
            object->Release();
        }
    }

    T* m_object = nullptr;
};

// Takes the first reference of a newly created object.
template <class T, class... Args>
RefPtr<T> MakeRef(Args&&... args)
{
    return RefPtr<T>(new T(std::forward<Args>(args)...));
}

#pragma once
// Reference counting and QueryInterface for our COM objects. Derived classes
// list the interfaces they implement; interfaces reached only as the base of
// another (IWMMediaProps under IWMInputMediaProps) are answered by
// QueryBase.
#include <windows.h>

#include <atomic>
#include <tuple>
#include <utility>

namespace tamo::wmf {

template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == __uuidof(IUnknown)) {
            *out = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            ((*out == nullptr && iid == __uuidof(Interfaces) ? (*out = static_cast<Interfaces*>(this))
                                                             : nullptr),
             ...);
            if (!*out)
                *out = QueryBase(iid);
        }
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

protected:
    virtual ~ComObject() = default;
    virtual void* QueryBase(REFIID) { return nullptr; }

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    std::atomic<ULONG> m_references{1};
};

// Holds one reference.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(T* p) : m_p(p) {}  // takes over a reference
    ComPtr(const ComPtr& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr other)
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~ComPtr()
    {
        if (m_p)
            m_p->Release();
    }
    static ComPtr Share(T* p)
    {
        if (p)
            p->AddRef();
        return ComPtr(p);
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T** put()
    {
        *this = ComPtr();
        return &m_p;
    }
    T* detach() { return std::exchange(m_p, nullptr); }

private:
    T* m_p = nullptr;
};

}  // namespace tamo::wmf

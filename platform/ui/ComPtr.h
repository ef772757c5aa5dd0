#pragma once
// A counted COM interface pointer: AddRef on copy, Release on reset and
// destruction.
#include <objbase.h>

#include <utility>

namespace tamo::ui {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference on `pointer`.
    explicit ComPtr(T* pointer) : m_p(pointer)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other)
    {
        // AddRef first: `other` may hold the last reference through this object.
        if (other.m_p)
            other.m_p->AddRef();
        T* old = std::exchange(m_p, other.m_p);
        if (old)
            old->Release();
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    void Reset()
    {
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
    }
    // Takes over a reference the caller already owns.
    void Attach(T* pointer)
    {
        T* old = std::exchange(m_p, pointer);
        if (old)
            old->Release();
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // For out parameters: releases what is held and gives the slot.
    T** ReleaseAndGetAddressOf()
    {
        Reset();
        return &m_p;
    }

    // QueryInterface for another interface; an empty pointer when not supported.
    template <typename U>
    ComPtr<U> As() const
    {
        ComPtr<U> result;
        if (m_p)
            m_p->QueryInterface(__uuidof(U), reinterpret_cast<void**>(result.ReleaseAndGetAddressOf()));
        return result;
    }
    // For interfaces declared without a compiler-known uuid.
    template <typename U>
    ComPtr<U> As(REFIID iid) const
    {
        ComPtr<U> result;
        if (m_p)
            m_p->QueryInterface(iid, reinterpret_cast<void**>(result.ReleaseAndGetAddressOf()));
        return result;
    }
    template <typename U>
    HRESULT As(ComPtr<U>& result) const
    {
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(__uuidof(U), reinterpret_cast<void**>(result.ReleaseAndGetAddressOf()));
    }

    HRESULT CoCreateInstance(REFCLSID clsid, DWORD context = CLSCTX_ALL, IUnknown* outer = nullptr)
    {
        return ::CoCreateInstance(clsid, outer, context, __uuidof(T),
                                  reinterpret_cast<void**>(ReleaseAndGetAddressOf()));
    }
    // By ProgID ("ZephConvServer.ZephConvCtrl").
    HRESULT CoCreateInstance(LPCOLESTR progId, DWORD context = CLSCTX_ALL, IUnknown* outer = nullptr)
    {
        CLSID clsid;
        const HRESULT hr = ::CLSIDFromProgID(progId, &clsid);
        if (FAILED(hr)) {
            Reset();
            return hr;
        }
        return CoCreateInstance(clsid, context, outer);
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace tamo::ui

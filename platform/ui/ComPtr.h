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
  explicit ComPtr(T* pointer) : p_(pointer) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) {
    // AddRef first: `other` may hold the last reference through this object.
    if (other.p_) other.p_->AddRef();
    T* old = std::exchange(p_, other.p_);
    if (old) old->Release();
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(p_, std::exchange(other.p_, nullptr));
      if (old) old->Release();
    }
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  void Reset() {
    if (T* old = std::exchange(p_, nullptr)) old->Release();
  }
  // Takes over a reference the caller already owns.
  void Attach(T* pointer) {
    T* old = std::exchange(p_, pointer);
    if (old) old->Release();
  }
  // Hands the reference to the caller.
  T* Detach() { return std::exchange(p_, nullptr); }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // For out parameters: releases what is held and gives the slot.
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }

  // QueryInterface for another interface; an empty pointer when not supported.
  template <typename U>
  ComPtr<U> As() const {
    ComPtr<U> result;
    if (p_) p_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(result.ReleaseAndGetAddressOf()));
    return result;
  }
  // For interfaces declared without a compiler-known uuid.
  template <typename U>
  ComPtr<U> As(REFIID iid) const {
    ComPtr<U> result;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(result.ReleaseAndGetAddressOf()));
    return result;
  }
  template <typename U>
  HRESULT As(ComPtr<U>& result) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(result.ReleaseAndGetAddressOf()));
  }

  HRESULT CoCreateInstance(REFCLSID clsid, DWORD context = CLSCTX_ALL, IUnknown* outer = nullptr) {
    return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(ReleaseAndGetAddressOf()));
  }
  // By ProgID ("ZephConvServer.ZephConvCtrl").
  HRESULT CoCreateInstance(LPCOLESTR progId, DWORD context = CLSCTX_ALL, IUnknown* outer = nullptr) {
    CLSID clsid;
    const HRESULT hr = ::CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) {
      Reset();
      return hr;
    }
    return CoCreateInstance(clsid, context, outer);
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
  T* p_ = nullptr;
};

}  // namespace tamo::ui

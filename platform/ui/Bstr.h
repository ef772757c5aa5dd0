#pragma once
// An owned BSTR (SysAllocString ... SysFreeString). Length counts UTF-16
// units and may include embedded NULs.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace tamo::ui {

class Bstr {
public:
  Bstr() = default;
  explicit Bstr(const wchar_t* text) : text_(text ? ::SysAllocString(text) : nullptr) {}
  explicit Bstr(const std::wstring& text)
      : text_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr& other) : text_(other.Copy()) {}
  Bstr(Bstr&& other) noexcept : text_(other.Detach()) {}
  ~Bstr() { ::SysFreeString(text_); }

  Bstr& operator=(const Bstr& other) {
    if (this != &other) Attach(other.Copy());
    return *this;
  }
  Bstr& operator=(Bstr&& other) noexcept {
    if (this != &other) Attach(other.Detach());
    return *this;
  }

  BSTR Get() const { return text_; }
  // A null BSTR counts as empty, as COM treats it.
  UINT Length() const { return ::SysStringLen(text_); }
  bool Empty() const { return Length() == 0; }
  std::wstring Str() const { return text_ ? std::wstring(text_, Length()) : std::wstring(); }

  // A new copy for a caller that takes ownership (an [out] parameter).
  BSTR Copy() const { return text_ ? ::SysAllocStringLen(text_, Length()) : nullptr; }
  void Attach(BSTR text) {
    if (text == text_) return;
    ::SysFreeString(text_);
    text_ = text;
  }
  BSTR Detach() {
    BSTR text = text_;
    text_ = nullptr;
    return text;
  }
  // For [out] parameters: frees what is held and gives the slot.
  BSTR* ReleaseAndGetAddressOf() {
    Attach(nullptr);
    return &text_;
  }

private:
  BSTR text_ = nullptr;
};

}  // namespace tamo::ui

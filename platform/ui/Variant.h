#pragma once
// An owned VARIANT: initialised empty, cleared on reset and destruction,
// copied with VariantCopy.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace tamo::ui {

class Variant {
public:
  Variant() { ::VariantInit(&value_); }
  explicit Variant(LONG number);
  explicit Variant(int number) : Variant(static_cast<LONG>(number)) {}
  explicit Variant(bool flag);
  explicit Variant(const wchar_t* text);
  explicit Variant(const std::wstring& text);
  // Takes a reference on the interface.
  explicit Variant(IDispatch* dispatch);
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  ~Variant() { ::VariantClear(&value_); }

  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;

  void Clear() { ::VariantClear(&value_); }
  VARTYPE Type() const { return value_.vt; }
  const VARIANT& Get() const { return value_; }
  VARIANT* GetAddress() { return &value_; }
  // For [out] parameters: clears what is held and gives the slot.
  VARIANT* ReleaseAndGetAddressOf() {
    Clear();
    return &value_;
  }

  // Converts to the type (VariantChangeType); false when it cannot.
  bool ChangeType(VARTYPE type);

private:
  VARIANT value_;
};

}  // namespace tamo::ui

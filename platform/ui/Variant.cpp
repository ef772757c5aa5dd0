#include "platform/ui/Variant.h"

namespace tamo::ui {

Variant::Variant(LONG number) : Variant() {
  value_.vt = VT_I4;
  value_.lVal = number;
}

Variant::Variant(bool flag) : Variant() {
  value_.vt = VT_BOOL;
  value_.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(const wchar_t* text) : Variant() {
  value_.vt = VT_BSTR;
  value_.bstrVal = ::SysAllocString(text ? text : L"");
}

Variant::Variant(const std::wstring& text) : Variant() {
  value_.vt = VT_BSTR;
  value_.bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

Variant::Variant(IDispatch* dispatch) : Variant() {
  value_.vt = VT_DISPATCH;
  value_.pdispVal = dispatch;
  if (dispatch) dispatch->AddRef();
}

Variant::Variant(const Variant& other) : Variant() { ::VariantCopy(&value_, const_cast<VARIANT*>(&other.value_)); }

Variant::Variant(Variant&& other) noexcept : value_(other.value_) { ::VariantInit(&other.value_); }

Variant& Variant::operator=(const Variant& other) {
  // VariantCopy clears the target first; copying onto itself must not.
  if (this != &other) ::VariantCopy(&value_, const_cast<VARIANT*>(&other.value_));
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    ::VariantClear(&value_);
    value_ = other.value_;
    ::VariantInit(&other.value_);
  }
  return *this;
}

bool Variant::ChangeType(VARTYPE type) { return SUCCEEDED(::VariantChangeType(&value_, &value_, 0, type)); }

}  // namespace tamo::ui

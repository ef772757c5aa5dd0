#pragma once
// An owned VARIANT: initialised empty, cleared on reset and destruction,
// copied with VariantCopy.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace tamo::ui {

class Variant {
public:
    Variant() { ::VariantInit(&m_value); }
    explicit Variant(LONG number);
    explicit Variant(int number) : Variant(static_cast<LONG>(number)) {}
    explicit Variant(bool flag);
    explicit Variant(const wchar_t* text);
    explicit Variant(const std::wstring& text);
    // Takes a reference on the interface.
    explicit Variant(IDispatch* dispatch);
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    ~Variant() { ::VariantClear(&m_value); }

    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;

    void Clear() { ::VariantClear(&m_value); }
    VARTYPE Type() const { return m_value.vt; }
    const VARIANT& Get() const { return m_value; }
    VARIANT* GetAddress() { return &m_value; }
    // For [out] parameters: clears what is held and gives the slot.
    VARIANT* ReleaseAndGetAddressOf()
    {
        Clear();
        return &m_value;
    }

    // Converts to the type (VariantChangeType); false when it cannot.
    bool ChangeType(VARTYPE type);

private:
    VARIANT m_value;
};

}  // namespace tamo::ui

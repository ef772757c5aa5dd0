/*
 * Builds, copies, moves and converts the one VARIANT that a Variant owns. The value constructors
 * first delegate to the default one, so the VARIANT is initialised before its type and payload are
 * set.
 */
#include "platform/ui/Variant.h"

namespace tamo::ui {

Variant::Variant(LONG number) : Variant()
{
    m_value.vt = VT_I4;
    m_value.lVal = number;
}

Variant::Variant(bool flag) : Variant()
{
    m_value.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool can't be stored directly.
    m_value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(const wchar_t* text) : Variant()
{
    m_value.vt = VT_BSTR;
    // Null text becomes an empty string.
    m_value.bstrVal = ::SysAllocString(text ? text : L"");
}

Variant::Variant(const std::wstring& text) : Variant()
{
    m_value.vt = VT_BSTR;
    // Passing the length keeps null characters inside the text.
    m_value.bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

Variant::Variant(IDispatch* dispatch) : Variant()
{
    m_value.vt = VT_DISPATCH;
    m_value.pdispVal = dispatch;
    if (dispatch)
        dispatch->AddRef();
}

Variant::Variant(const Variant& other) : Variant()
{
    ::VariantCopy(&m_value, const_cast<VARIANT*>(&other.m_value));
}

// Takes the bits as they are, then empties the source so that only one destructor frees the string
// or releases the interface.
Variant::Variant(Variant&& other) noexcept : m_value(other.m_value)
{
    ::VariantInit(&other.m_value);
}

Variant& Variant::operator=(const Variant& other)
{
    // VariantCopy clears the target first; copying onto itself must not.
    if (this != &other)
        ::VariantCopy(&m_value, const_cast<VARIANT*>(&other.m_value));
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        ::VariantClear(&m_value);
        m_value = other.m_value;
        ::VariantInit(&other.m_value);
    }
    return *this;
}

bool Variant::ChangeType(VARTYPE type)
{
    return SUCCEEDED(::VariantChangeType(&m_value, &m_value, 0, type));
}

}  // namespace tamo::ui

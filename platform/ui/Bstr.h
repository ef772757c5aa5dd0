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
    explicit Bstr(const wchar_t* text) : m_text(text ? ::SysAllocString(text) : nullptr) {}
    explicit Bstr(const std::wstring& text)
        : m_text(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {}
    Bstr(const Bstr& other) : m_text(other.Copy()) {}
    Bstr(Bstr&& other) noexcept : m_text(other.Detach()) {}
    ~Bstr() { ::SysFreeString(m_text); }

    Bstr& operator=(const Bstr& other)
    {
        if (this != &other)
            Attach(other.Copy());
        return *this;
    }
    Bstr& operator=(Bstr&& other) noexcept
    {
        if (this != &other)
            Attach(other.Detach());
        return *this;
    }

    BSTR Get() const { return m_text; }
    // A null BSTR counts as empty, as COM treats it.
    UINT Length() const { return ::SysStringLen(m_text); }
    bool Empty() const { return Length() == 0; }
    std::wstring Str() const { return m_text ? std::wstring(m_text, Length()) : std::wstring(); }

    // A new copy for a caller that takes ownership (an [out] parameter).
    BSTR Copy() const { return m_text ? ::SysAllocStringLen(m_text, Length()) : nullptr; }
    void Attach(BSTR text)
    {
        if (text == m_text)
            return;
        ::SysFreeString(m_text);
        m_text = text;
    }
    BSTR Detach()
    {
        BSTR text = m_text;
        m_text = nullptr;
        return text;
    }
    // For [out] parameters: frees what is held and gives the slot.
    BSTR* ReleaseAndGetAddressOf()
    {
        Attach(nullptr);
        return &m_text;
    }

private:
    BSTR m_text = nullptr;
};

}  // namespace tamo::ui

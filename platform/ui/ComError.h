#pragma once
// The COM client's exception: a failed HRESULT with the text the failing
// object left in IErrorInfo, or else the system's text for the code.
#include <windows.h>

#include <stdexcept>
#include <string>

namespace tamo::ui {

class ComError : public std::runtime_error {
public:
    ComError(HRESULT hr, const std::wstring& text);
    HRESULT Code() const { return m_hr; }
    // The text as UTF-16; what() holds it in UTF-8.
    const std::wstring& Text() const { return m_text; }

private:
    HRESULT m_hr;
    std::wstring m_text;
};

// Throws ComError when `hr` failed. The text comes from the thread's error
// object (GetErrorInfo) when there is one and, if `source` is given, when
// `source` says through ISupportErrorInfo that interface `iid` sets it.
void CheckHr(HRESULT hr, IUnknown* source = nullptr, REFIID iid = IID_NULL);

// The system's message for an HRESULT, without the trailing line break;
// "HRESULT 0x80004005" style when the system has none.
std::wstring HresultText(HRESULT hr);

}  // namespace tamo::ui

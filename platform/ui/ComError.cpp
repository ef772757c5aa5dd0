/*
 * Turns a failed HRESULT into an exception with readable text. CheckHr first takes the thread's
 * COM error object, then falls back to the system message and finally to the hexadecimal code, so
 * the text is not empty. The exception keeps the UTF-16 text and hands a UTF-8 copy to its
 * runtime_error base.
 */
#include "platform/ui/ComError.h"

#include <oleauto.h>

#include <cwchar>

#include "platform/ui/Bstr.h"
#include "platform/ui/ComPtr.h"

namespace tamo::ui {

namespace {

std::string ToUtf8(const std::wstring& text)
{
    // WideCharToMultiByte rejects a length of zero, so empty text must not reach it.
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    // With an explicit input length the size includes no terminator; a failed conversion gives 0
    // and so an empty string.
    std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                              nullptr, nullptr);
    }
    return utf8;
}

// The description of the thread's error object, which is taken (and so
// cleared) whether it is used or not.
std::wstring TakeErrorInfoText(IUnknown* source, REFIID iid)
{
    ComPtr<IErrorInfo> info;
    // GetErrorInfo answers S_FALSE, a success code, when the thread has no error object, hence the
    // exact comparison.
    if (::GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info)
        return {};
    if (source) {
        // An object that does not vouch for the interface may have left an old
        // error object of someone else's behind.
        ComPtr<ISupportErrorInfo> support;
        if (FAILED(source->QueryInterface(IID_ISupportErrorInfo,
                                          reinterpret_cast<void**>(support.ReleaseAndGetAddressOf()))) ||
            support->InterfaceSupportsErrorInfo(iid) != S_OK) {
            return {};
        }
    }
    Bstr description;
    if (FAILED(info->GetDescription(description.ReleaseAndGetAddressOf())))
        return {};
    return description.Str();
}

}  // namespace

ComError::ComError(HRESULT hr, const std::wstring& text)
    : std::runtime_error(ToUtf8(text)), m_hr(hr), m_text(text)
{}

std::wstring HresultText(HRESULT hr)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text;
    if (length && buffer)
        text.assign(buffer, length);
    if (buffer)
        ::LocalFree(buffer);
    // A message made up of nothing but blanks and line breaks shrinks to empty here and gets the
    // numeric form below.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty()) {
        wchar_t code[32];
        std::swprintf(code, 32, L"HRESULT 0x%08lX", static_cast<unsigned long>(hr));
        text = code;
    }
    return text;
}

void CheckHr(HRESULT hr, IUnknown* source, REFIID iid)
{
    if (SUCCEEDED(hr))
        return;
    // Fetched before anything else, because a later COM call on this thread could replace the
    // error object.
    std::wstring text = TakeErrorInfoText(source, iid);
    if (text.empty())
        text = HresultText(hr);
    throw ComError(hr, text);
}

}  // namespace tamo::ui

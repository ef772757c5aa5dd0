/*
 * Hands out page lists and the last error as bounded, terminated text. The lists and pageCount are
 * public and filled from outside, and nothing here ties pageCount to the lists' sizes, so an index
 * is checked against the list being read. A text too long for its buffer is cut and still answers
 * S_OK.
 */
#include "docconvert/ConverterPages.h"

namespace tamo::docconvert {
namespace {

// Copies at most length - 1 characters and always terminates.
HRESULT CopyText(const std::wstring& text, wchar_t* buffer, int length)
{
    // Needs a length of at least 1, which both callers check. With length 4, room is 3, so "Page"
    // becomes "Pag" and a terminator.
    const size_t room = static_cast<size_t>(length) - 1;
    const size_t count = text.size() < room ? text.size() : room;
    text.copy(buffer, count);
    buffer[count] = L'\0';
    return S_OK;
}

HRESULT CopyEntry(const std::vector<std::wstring>& list, int index, wchar_t* buffer, int length)
{
    if (!buffer || length <= 0 || index < 0 || static_cast<size_t>(index) >= list.size())
        return E_INVALIDARG;
    return CopyText(list[static_cast<size_t>(index)], buffer, length);
}

}  // namespace

void ConverterPages::SetError(HRESULT code, std::wstring text)
{
    m_errorCode = code;
    m_errorText = std::move(text);
}

HRESULT ConverterPages::GetPageNum(int* count) const
{
    if (!count)
        return E_POINTER;
    *count = pageCount;
    return S_OK;
}

HRESULT ConverterPages::GetPageTitle(int index, wchar_t* buffer, int length) const
{
    return CopyEntry(titles, index, buffer, length);
}

HRESULT ConverterPages::GetPagePath(int index, wchar_t* buffer, int length) const
{
    return CopyEntry(paths, index, buffer, length);
}

HRESULT ConverterPages::GetLastError(wchar_t* buffer, int length) const
{
    if (buffer && length > 0)
        CopyText(m_errorText, buffer, length);
    // The stored code is the result even without a buffer.
    return m_errorCode;
}

void ConverterPages::DeletePageFiles() const
{
    for (const std::wstring& path : paths)
        ::DeleteFileW(path.c_str());
}

std::wstring SystemErrorText(DWORD error)
{
    wchar_t text[1024] = {};
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                    error, 0x400, text, 1024, nullptr);
    // FormatMessageW ends system texts with a carriage return and line feed; when it fails, length
    // is 0 and the result is empty.
    while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r'))
        --length;
    return std::wstring(text, length);
}

}  // namespace tamo::docconvert

#pragma once
// The page lists and last error both converters keep, and the reading
// calls on them that the exported interface shares.
#include <windows.h>

#include <string>
#include <vector>

namespace tamo::docconvert {

class ConverterPages {
public:
    int pageCount = 0;
    std::vector<std::wstring> titles;
    std::vector<std::wstring> paths;

    void SetError(HRESULT code, std::wstring text);
    HRESULT ErrorCode() const { return m_errorCode; }

    HRESULT GetPageNum(int* count) const;
    HRESULT GetPageTitle(int index, wchar_t* buffer, int length) const;
    HRESULT GetPagePath(int index, wchar_t* buffer, int length) const;
    HRESULT GetLastError(wchar_t* buffer, int length) const;

    // Deletes every listed page file.
    void DeletePageFiles() const;

private:
    HRESULT m_errorCode = S_OK;
    std::wstring m_errorText;
};

// The system's text for a Win32 error code, without the line break.
std::wstring SystemErrorText(DWORD error);

}  // namespace tamo::docconvert

#pragma once
// Converts a presentation through the presentation application's
// automation: every slide exported as a Windows metafile of 400 x 300 into
// a temporary "doccvt*.wmf" file, its title text as the page title.
// The application is reached late-bound through IDispatch.
#include <windows.h>

#include "docconvert/ComApartment.h"
#include "docconvert/ConverterPages.h"
#include "docconvert/IDocConverter.h"
#include "platform/ui/ComPtr.h"

namespace tamo::docconvert {

class CPPTConverter : public IDocConverter {
public:
    CPPTConverter() = default;
    ~CPPTConverter() override;

    HRESULT OpenFile(const wchar_t* path) override;
    HRESULT CloseFile() override;
    HRESULT Convert(PageCallback callback, void* user) override;
    HRESULT GetPageNum(int* count) override { return m_pages.GetPageNum(count); }
    HRESULT GetPageTitle(int index, wchar_t* buffer, int length) override
    {
        return m_pages.GetPageTitle(index, buffer, length);
    }
    HRESULT GetPagePath(int index, wchar_t* buffer, int length) override
    {
        return m_pages.GetPagePath(index, buffer, length);
    }
    HRESULT GetLastError(wchar_t* buffer, int length) override
    {
        return m_pages.GetLastError(buffer, length);
    }

private:
    HRESULT Fail(HRESULT code, std::wstring text);

    ComApartment m_com;  // first in, last out: the objects below need it
    ui::ComPtr<IDispatch> m_presentation;
    ConverterPages m_pages;
};

}  // namespace tamo::docconvert

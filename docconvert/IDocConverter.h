#pragma once
// What both converters of the library implement; the exports forward to it.
// One converter is used by one thread at a time: it takes no lock.
#include <windows.h>

#include "docconvert/DocConvert.h"

namespace tamo::docconvert {

class IDocConverter {
public:
    virtual ~IDocConverter() = default;
    virtual HRESULT OpenFile(const wchar_t* path) = 0;
    virtual HRESULT CloseFile() = 0;
    virtual HRESULT Convert(PageCallback callback, void* user) = 0;
    virtual HRESULT GetPageNum(int* count) = 0;
    virtual HRESULT GetPageTitle(int index, wchar_t* buffer, int length) = 0;
    virtual HRESULT GetPagePath(int index, wchar_t* buffer, int length) = 0;
    // The last error code; its text copied into `buffer` when one is given.
    virtual HRESULT GetLastError(wchar_t* buffer, int length) = 0;
};

}  // namespace tamo::docconvert

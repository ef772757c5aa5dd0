#pragma once
// The exported interface of docconvert.dll, for outside callers: create an
// environment ("ppt" converts presentations through the presentation
// application, any other type prints the document through the virtual
// printer), open a file in it, convert, read the pages, close, destroy.
// Destroying an environment deletes its page files.
#include <windows.h>

extern "C" {

// Called once per page; a presentation conversion stops when it answers
// FALSE, a printed one ignores the answer.
typedef BOOL(WINAPI* PageCallback)(void* user, int pageNumber, int pageCount);

HRESULT WINAPI DocCvtCreateEnv(int* handle, const wchar_t* type);
HRESULT WINAPI DocCvtDestroyEnv(int handle);
HRESULT WINAPI DocCvtOpenFile(int handle, const wchar_t* path);
HRESULT WINAPI DocCvtCloseFile(int handle);
HRESULT WINAPI DocCvtConvert(int handle, PageCallback callback, void* user);
HRESULT WINAPI DocCvtGetPageNum(int handle, int* count);
HRESULT WINAPI DocCvtGetPageTitle(int handle, int index, wchar_t* buffer, int length);
HRESULT WINAPI DocCvtGetPagePath(int handle, int index, wchar_t* buffer, int length);
HRESULT WINAPI DocCvtGetLastError(int handle, wchar_t* buffer, int length);
}

namespace tamo::docconvert {

// Every export that takes a handle answers this for one not in the table.
inline constexpr HRESULT kUnknownEnvironment = static_cast<HRESULT>(0x82000887);
// Converting a presentation before one was opened.
inline constexpr HRESULT kNotOpened = static_cast<HRESULT>(0x82000888);

}  // namespace tamo::docconvert

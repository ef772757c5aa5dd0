#pragma once
// Sets the calling thread's COM error object, which the caller's proxy
// carries back with the failing HRESULT (read with GetErrorInfo).
#include <windows.h>

#include <string>

namespace tamo::com {

void SetErrorInfo(const std::wstring& description, REFIID iid, const std::wstring& source);

}  // namespace tamo::com

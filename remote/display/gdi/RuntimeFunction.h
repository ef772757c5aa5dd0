#pragma once
// A function looked up at run time in a library that may be missing (an
// older Windows). A missing library or function is logged, never thrown:
// the caller tests Found() before calling and takes another way otherwise.
//
//   RuntimeFunction monitorFromWindow("user32.dll", "MonitorFromWindow");
//   if (auto f = monitorFromWindow.As<HMONITOR(WINAPI*)(HWND, DWORD)>()) ...

#include <windows.h>

namespace morvu {

class RuntimeFunction {
public:
    RuntimeFunction(const char* libraryName, const char* functionName);
    // Frees the library it loaded.
    ~RuntimeFunction();
    RuntimeFunction(const RuntimeFunction&) = delete;
    RuntimeFunction& operator=(const RuntimeFunction&) = delete;

    bool Found() const { return m_function != nullptr; }
    FARPROC Function() const { return m_function; }
    template <typename FunctionPointer>
    FunctionPointer As() const
    {
        return reinterpret_cast<FunctionPointer>(reinterpret_cast<void*>(m_function));
    }

private:
    FARPROC m_function = nullptr;
    HMODULE m_library = nullptr;
};

}  // namespace morvu

#pragma once
// How a window class of ours is registered. A class with a base class name
// superclasses that (system) class: it keeps the base class's styles, extra
// bytes and procedure, and our objects get the messages first.
#include <windows.h>

#include <string>

namespace tamo::ui {

struct WindowClass {
    WindowClass(std::wstring className, UINT classStyle = 0, HBRUSH backgroundBrush = nullptr,
                LPCWSTR cursorId = IDC_ARROW)
        : name(std::move(className)), style(classStyle), cursor(cursorId), background(backgroundBrush)
    {}
    // A class built on `base`, a system class ("COMBOBOX", "BUTTON", ...).
    static WindowClass Superclass(std::wstring className, std::wstring base)
    {
        WindowClass windowClass(std::move(className));
        windowClass.baseClassName = std::move(base);
        return windowClass;
    }

    std::wstring name;
    UINT style = 0;
    LPCWSTR cursor = IDC_ARROW;  // a system cursor; null for none
    HBRUSH background = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    // Superclassing: the class to build on ("COMBOBOX", "BUTTON", ...).
    std::wstring baseClassName;
};

// Registers `windowClass` once per process with `startProc`; later calls with
// the same name return the first registration. `baseProc` receives the
// procedure that unhandled messages go to (the base class's for a superclass,
// DefWindowProc otherwise). Returns 0 when the class cannot be registered.
ATOM RegisterWindowClass(const WindowClass& windowClass, WNDPROC startProc, WNDPROC& baseProc);

// The module that holds this library's code, which registers the classes.
HINSTANCE LibraryModule();

}  // namespace tamo::ui

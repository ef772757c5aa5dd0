/*
 * Registers window classes once per name and remembers, under one lock, the atom and the procedure
 * that unhandled messages fall back to. A class with a base starts from a copy of the base's
 * description with the start procedure put in its place; one without starts from zero.
 */
#include "platform/ui/WindowClass.h"

#include <map>
#include <mutex>

namespace tamo::ui {

namespace {

struct Registration {
    ATOM atom = 0;
    WNDPROC baseProc = nullptr;
};

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::wstring, Registration>& Registry()
{
    static std::map<std::wstring, Registration> registry;
    return registry;
}

}  // namespace

HINSTANCE LibraryModule()
{
    // Looked up by the address of this function, which also finds the right module when the code
    // sits in a DLL. The reference count is left alone, so the handle needs no FreeLibrary.
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&LibraryModule), &module);
    return module;
}

ATOM RegisterWindowClass(const WindowClass& windowClass, WNDPROC startProc, WNDPROC& baseProc)
{
    // Held through RegisterClassExW as well, so two threads cannot both miss the name and register
    // it twice.
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto known = Registry().find(windowClass.name);
    if (known != Registry().end()) {
        baseProc = known->second.baseProc;
        return known->second.atom;
    }

    WNDCLASSEXW info = {};
    info.cbSize = sizeof(info);
    Registration registration;
    if (!windowClass.baseClassName.empty()) {
        if (!::GetClassInfoExW(nullptr, windowClass.baseClassName.c_str(), &info) &&
            !::GetClassInfoExW(LibraryModule(), windowClass.baseClassName.c_str(), &info)) {
            return 0;
        }
        registration.baseProc = info.lpfnWndProc;
        info.style |= windowClass.style;
        // A null cursor keeps the base's; WindowClass defaults to IDC_ARROW, so that takes an
        // explicit null.
        if (windowClass.cursor)
            info.hCursor = ::LoadCursorW(nullptr, windowClass.cursor);
        if (windowClass.background)
            info.hbrBackground = windowClass.background;
    } else {
        registration.baseProc = ::DefWindowProcW;
        info.style = windowClass.style;
        info.hCursor = windowClass.cursor ? ::LoadCursorW(nullptr, windowClass.cursor) : nullptr;
        info.hbrBackground = windowClass.background;
    }
    info.cbSize = sizeof(info);
    info.lpfnWndProc = startProc;
    info.hInstance = LibraryModule();
    info.lpszClassName = windowClass.name.c_str();
    if (windowClass.icon)
        info.hIcon = windowClass.icon;
    if (windowClass.smallIcon)
        info.hIconSm = windowClass.smallIcon;

    registration.atom = ::RegisterClassExW(&info);
    // A failure is not recorded, so a later call with this name tries again; baseProc stays
    // unwritten.
    if (!registration.atom)
        return 0;
    Registry()[windowClass.name] = registration;
    baseProc = registration.baseProc;
    return registration.atom;
}

}  // namespace tamo::ui

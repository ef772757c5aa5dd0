#pragma once
// Base of the scoped device-context and bitmap holders: one GDI handle,
// released by the derived holder's destructor. Holders are used on the
// thread that builds them and are neither copied nor moved.

#include <windows.h>

namespace morvu {

class GdiHandleHolder {
public:
    virtual ~GdiHandleHolder() = default;
    GdiHandleHolder(const GdiHandleHolder&) = delete;
    GdiHandleHolder& operator=(const GdiHandleHolder&) = delete;

protected:
    explicit GdiHandleHolder(HANDLE handle) : m_handle(handle) {}

    HANDLE m_handle;  // null when nothing is held
};

}  // namespace morvu

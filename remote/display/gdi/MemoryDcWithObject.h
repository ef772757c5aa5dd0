#pragma once
// A memory device context with an object (a bitmap, usually) selected into
// it; the previous object goes back before the context is deleted.

#include "remote/display/gdi/MemoryDcHolder.h"

namespace morvu {

class MemoryDcWithObject : public MemoryDcHolder {
public:
    // Throws SystemErrException when the object cannot be selected (the
    // memory context is gone by then).
    MemoryDcWithObject(HDC reference, HGDIOBJ object);
    ~MemoryDcWithObject() override;

    HGDIOBJ Previous() const { return m_previous; }

private:
    HGDIOBJ m_previous;
};

}  // namespace morvu

#pragma once
// A memory device context compatible with a reference one (null: the
// screen), deleted when the holder ends. Throws SystemErrException when
// none can be made.

#include "remote/display/gdi/GdiHandleHolder.h"

namespace morvu {

class MemoryDcHolder : public GdiHandleHolder {
public:
    explicit MemoryDcHolder(HDC reference);
    ~MemoryDcHolder() override;

    HDC Dc() const { return static_cast<HDC>(m_handle); }
    operator HDC() const { return Dc(); }

protected:
    void Delete();
};

}  // namespace morvu

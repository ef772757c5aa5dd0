#pragma once
// A bitmap compatible with a device context, deleted when the holder ends.

#include "remote/display/gdi/GdiHandleHolder.h"

namespace morvu {

class BitmapHolder : public GdiHandleHolder {
public:
    // Throws SystemErrException when GDI cannot make it.
    BitmapHolder(HDC dc, int width, int height);
    ~BitmapHolder() override;

    HBITMAP Bitmap() const { return static_cast<HBITMAP>(m_handle); }
    operator HBITMAP() const { return Bitmap(); }
};

}  // namespace morvu

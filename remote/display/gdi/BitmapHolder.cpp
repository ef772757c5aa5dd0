/*
 * Creates the bitmap while building the base and throws on null, so a finished holder has one to
 * delete.
 */
#include "remote/display/gdi/BitmapHolder.h"

#include "remote/display/gdi/SystemErrorText.h"

namespace morvu {

BitmapHolder::BitmapHolder(HDC dc, int width, int height)
    : GdiHandleHolder(::CreateCompatibleBitmap(dc, width, height))
{
    if (!m_handle)
        ThrowLastError();
}

BitmapHolder::~BitmapHolder()
{
    if (m_handle)
        ::DeleteObject(Bitmap());
}

}  // namespace morvu

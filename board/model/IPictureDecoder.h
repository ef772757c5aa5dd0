#pragma once

#include <cstdint>
#include <string>

#include "board/common/Geometry.h"

// Turns the bytes of a picture file into a picture the page can draw. On
// Windows the system's OLE picture service does it; elsewhere a decoder that
// recognises nothing stands in, so pictures keep their stored bytes but have
// no size. One decoder belongs to one background picture.
class IPictureDecoder {
public:
    virtual ~IPictureDecoder() = default;

    // Drops any loaded picture, then decodes `fileBytes`; false when they are
    // not a picture the decoder reads (nothing is loaded then).
    virtual bool Load(const std::string& fileBytes) = 0;
    // Drops the loaded picture.
    virtual void Free() = 0;
    virtual bool IsLoaded() const = 0;

    // Size of the loaded picture in screen pixels; 0 by 0 when none.
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // A Windows metafile has no size of its own: pages give it the board's.
    virtual bool IsMetafile() const = 0;

#ifdef _WIN32
    // Draws the whole picture stretched into `target`; false when nothing
    // is loaded or drawing is not possible.
    virtual bool Render(HDC /*dc*/, const RECT& /*target*/) const
    {
        return false;
    }
    // Copies the part of the picture at its own size that starts at
    // (sourceX, sourceY) to (x, y), for pictures that need no white ground
    // under them; false (nothing drawn) when it must be rendered instead.
    virtual bool DrawPart(HDC /*dc*/, int32_t /*x*/, int32_t /*y*/, int32_t /*width*/, int32_t /*height*/,
                          int32_t /*sourceX*/, int32_t /*sourceY*/) const
    {
        return false;
    }
#endif
};

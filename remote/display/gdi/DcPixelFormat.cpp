/*
 * Finds a device context's pixel format by making a small compatible bitmap and asking GDI to
 * describe it. The bit count picks palette or true colour, and for true colour the three masks
 * become maximums and shifts.
 */
#include "remote/display/gdi/DcPixelFormat.h"

#include <cstring>

#include "log/Logger.h"
#include "remote/display/gdi/BitmapHolder.h"
#include "remote/display/gdi/ColourMask.h"
#include "remote/display/gdi/SystemErrorText.h"
#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

const Logger s_log = Logger::GetLogger("Morvu.Skylet");

// BITMAPINFO itself declares a single colour entry; this leaves room for the full palette of an
// 8-bit format.
struct BitmapInfo256 {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

}  // namespace

PixelFormat PixelFormatOfDc(HDC dc)
{
    BitmapHolder bitmap(dc, 1, 1);
    BitmapInfo256 info{};
    info.header.biSize = sizeof info.header;
    auto* bmi = reinterpret_cast<BITMAPINFO*>(&info);
    // The first call fills the header, the second the colour table (which
    // holds the three masks of a BI_BITFIELDS format).
    for (int call = 0; call < 2; ++call) {
        // With a null pixel pointer GetDIBits only describes the bitmap, and the zeroed biBitCount
        // asks for its own format.
        if (::GetDIBits(dc, bitmap, 0, 1, nullptr, bmi, DIB_RGB_COLORS) == 0)
            ThrowLastError();
    }

    int bitsPerPixel = info.header.biBitCount;
    if (bitsPerPixel == 1 || bitsPerPixel == 4)
        bitsPerPixel = 8;
    else if (bitsPerPixel == 24)
        bitsPerPixel = 32;

    PixelFormat pf{};
    pf.bitsPerPixel = static_cast<std::uint8_t>(bitsPerPixel);
    pf.depth = static_cast<std::uint8_t>(bitsPerPixel);
    pf.bigEndian = 0;
    pf.trueColour = bitsPerPixel > 8;
    pf.redMax = pf.greenMax = pf.blueMax = 0;
    pf.redShift = pf.greenShift = pf.blueShift = 0;
    // Palette formats leave with zero maximums and shifts.
    if (!pf.trueColour)
        return pf;

    DWORD masks[3] = {};
    if (info.header.biCompression == BI_BITFIELDS) {
        std::memcpy(masks, info.colours, sizeof masks);
        if (bitsPerPixel == 32)
            pf.depth = 24;
    } else if (bitsPerPixel == 16) {
        // Without masks, 16 bits means 5 for each colour, with the top bit unused.
        pf.depth = 15;
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bitsPerPixel == 32) {
        pf.depth = 24;
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    } else {
        s_log.Warning() << "bits per pixel " << static_cast<int>(info.header.biBitCount) << " not supported";
        throw InternalErrException("unknown bits per pixel specified");
    }
    // Masks are in the order red, green, blue. For a 5-6-5 format, 0xF800 gives 31 at shift 11 and
    // 0x07E0 gives 63 at shift 5.
    const MaxShift red = MaskMaxShift(masks[0]);
    const MaxShift green = MaskMaxShift(masks[1]);
    const MaxShift blue = MaskMaxShift(masks[2]);
    pf.redMax = red.max;
    pf.redShift = red.shift;
    pf.greenMax = green.max;
    pf.greenShift = green.shift;
    pf.blueMax = blue.max;
    pf.blueShift = blue.shift;
    return pf;
}

}  // namespace morvu

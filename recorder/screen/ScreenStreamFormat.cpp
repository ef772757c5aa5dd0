/*
 * Converts the session's screen size and pixel format to and from a fixed 20-byte layout, where
 * both functions must use the same offsets because the bytes carry no tags or version.
 */
#include "recorder/screen/ScreenStreamFormat.h"

namespace morvu::screenstream {

void EncodeRestartHeader(const RfbSessionInfo& info, std::uint8_t out[kRestartHeaderBytes])
{
    const PixelFormat& pf = info.pixelFormat;
    // A width of 1920 (0x0780) is stored as 80 07. The size takes bytes 0 to 3, the pixel format
    // bytes 4 to 19.
    PutU16(out, info.width);
    PutU16(out + 2, info.height);
    out[4] = pf.bitsPerPixel;
    out[5] = pf.depth;
    out[6] = pf.bigEndian;
    out[7] = pf.trueColour;
    PutU16(out + 8, pf.redMax);
    PutU16(out + 10, pf.greenMax);
    PutU16(out + 12, pf.blueMax);
    out[14] = pf.redShift;
    out[15] = pf.greenShift;
    out[16] = pf.blueShift;
    out[17] = pf.padding[0];
    out[18] = pf.padding[1];
    out[19] = pf.padding[2];
}

RfbSessionInfo DecodeRestartHeader(const std::uint8_t in[kRestartHeaderBytes])
{
    RfbSessionInfo info;
    PixelFormat& pf = info.pixelFormat;
    // The values are taken as they stand, without a range check, so judging them is left to the
    // caller.
    info.width = GetU16(in);
    info.height = GetU16(in + 2);
    pf.bitsPerPixel = in[4];
    pf.depth = in[5];
    pf.bigEndian = in[6];
    pf.trueColour = in[7];
    pf.redMax = GetU16(in + 8);
    pf.greenMax = GetU16(in + 10);
    pf.blueMax = GetU16(in + 12);
    pf.redShift = in[14];
    pf.greenShift = in[15];
    pf.blueShift = in[16];
    pf.padding[0] = in[17];
    pf.padding[1] = in[18];
    pf.padding[2] = in[19];
    return info;
}

}  // namespace morvu::screenstream

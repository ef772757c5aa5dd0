/*
 * Keeps a GDI DIB section in step with a size and a pixel format that arrive separately. setPF and
 * setSize store their value and call Recreate, which builds a section once both are known, carries
 * the old picture over and replaces bitmap, data pointer and stride together. The format is then
 * read back from the section, so m_pf describes the real pixels rather than the request. For
 * formats of up to 8 bits the colour table outlives the bitmap and is written into each new one.
 */
#include "remote/display/DIBSectionBuffer.h"

#include <cstring>
#include <string>

#include "log/LogStream.h"
#include "log/Logger.h"
#include "remote/display/gdi/ColourMask.h"
#include "remote/display/gdi/MemoryDcWithObject.h"
#include "remote/display/gdi/SystemErrorText.h"
#include "remote/display/gdi/WindowDcHolder.h"
#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

const Logger s_log = Logger::GetLogger("Morvu.Skylet");

// Position of the highest set bit counted from 1, not the number of set bits: 0xF800 | 0x07E0 |
// 0x001F = 0xFFFF gives 16, and 0 gives 0.
int BitLength(DWORD value)
{
    int n = 0;
    while (value) {
        value >>= 1;
        ++n;
    }
    return n;
}

}  // namespace

DIBSectionBuffer::DIBSectionBuffer(HWND window) : m_window(window)
{
    // Clearing the whole object, any padding included, matters because setPF compares formats with
    // memcmp; the zero depth also keeps Recreate from making a bitmap.
    std::memset(static_cast<void*>(&m_pf), 0, sizeof m_pf);  // no format until one is set
    m_colourMap = this;
    s_log.Info() << "DIBSectionBuffer(HWND)";
}

DIBSectionBuffer::~DIBSectionBuffer()
{
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
}

void DIBSectionBuffer::lookup(std::uint32_t index, int* red, int* green, int* blue)
{
    const ColourEntry& entry = m_colourTable[index % kColourSlots];
    *red = static_cast<int>(entry.red);
    *green = static_cast<int>(entry.green);
    *blue = static_cast<int>(entry.blue);
}

void DIBSectionBuffer::setPF(const PixelFormat& pf)
{
    s_log.Info() << "DIBSectionBuffer::setPF " << pf.depth << "-bit TrueColor palette";
    if (std::memcmp(&pf, &m_pf, sizeof pf) == 0) {
        s_log.Info() << "pixel format unchanged by setPF()";
        return;
    }
    m_pf = pf;
    // This may overwrite m_pf with the section's own format, so the table below is built from the
    // caller's pf: an 8-bit format of depth 6 fills 64 slots although m_pf.depth then reads 8.
    Recreate();
    if (pf.bitsPerPixel <= 8 && pf.trueColour && pf.depth <= 8) {
        s_log.Info() << "creating " << pf.depth << "-bit TrueColor palette";
        Colour colour;
        for (std::uint32_t i = 0; i < (1u << pf.depth); ++i) {
            pf.rgbFromPixel(i, nullptr, &colour);
            m_colourTable[i] = {static_cast<std::uint32_t>(colour.red),
                                static_cast<std::uint32_t>(colour.green),
                                static_cast<std::uint32_t>(colour.blue)};
        }
        // Without a bitmap the table just waits; Recreate applies it through
        // DeriveFormatFromSection once a size arrives.
        if (m_bitmap)
            ApplyColourMap();
    }
}

void DIBSectionBuffer::setSize(int width, int height)
{
    if (width == m_width && height == m_height) {
        s_log.Info() << "size unchanged by setSize()";
        return;
    }
    m_width = width;
    m_height = height;
    Recreate();
}

void DIBSectionBuffer::Recreate()
{
    HBITMAP created = nullptr;
    void* bits = nullptr;
    if (m_width > 0 && m_height > 0 && m_pf.depth != 0) {
        BitmapInfo info{};
        BITMAPINFOHEADER& h = info.header;
        h.biSize = sizeof h;
        h.biWidth = m_width;
        h.biHeight = -m_height;  // rows top-down
        h.biPlanes = 1;
        h.biBitCount = m_pf.bitsPerPixel;
        h.biCompression = m_pf.bitsPerPixel <= 8 ? BI_RGB : BI_BITFIELDS;
        h.biSizeImage = static_cast<DWORD>(m_height) * (m_pf.bitsPerPixel / 8) * static_cast<DWORD>(m_width);
        // Each mask is the component's maximum moved to its place: a maximum of 31 with shift 11
        // gives 0xF800. BI_BITFIELDS takes the three masks from the start of the colour array.
        const DWORD masks[3] = {static_cast<DWORD>(m_pf.redMax) << m_pf.redShift,
                                static_cast<DWORD>(m_pf.greenMax) << m_pf.greenShift,
                                static_cast<DWORD>(m_pf.blueMax) << m_pf.blueShift};
        std::memcpy(info.colours, masks, sizeof masks);
        {
            WindowDcHolder dc(m_window);
            created =
                ::CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info),
                                   m_pf.trueColour ? DIB_RGB_COLORS : DIB_PAL_COLORS, &bits, nullptr, 0);
        }
        if (!created) {
            const unsigned long error = ::GetLastError();
            const std::string text = LastErrorText();
            s_log.Severe() << "unable to create DIB section. err=" << error;
            throw SystemErrException(text);
        }
        m_info = info;
        // The old picture is copied while both bitmaps still exist; BitBlt converts between their
        // pixel formats.
        if (m_bitmap) {
            WindowDcHolder dc(m_window);
            MemoryDcWithObject from(dc, m_bitmap);
            MemoryDcWithObject to(dc, created);
            ::BitBlt(to, 0, 0, m_width, m_height, from, 0, 0, SRCCOPY);
        }
    } else {
        s_log.Warning() << "one of the area or format not set"
                        << "w=" << m_width << "h=" << m_height << "fmt.depth=" << m_pf.depth;
    }
    // Reached only when creation succeeded or was not attempted; in the second case created is
    // null and the buffer is left without bitmap, data or stride.
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
    m_bitmap = created;
    m_data = static_cast<std::uint8_t*>(bits);
    m_stride = 0;
    if (m_bitmap) {
        DeriveFormatFromSection();
        // DIB rows start on 4-byte boundaries.
        const int rowBytes = (m_width * m_pf.bitsPerPixel + 31) / 32 * 4;
        // Counted in pixels, not bytes: 5 pixels of 16 bits take 80 bits, rounded up to 12 bytes,
        // so the stride is 6.
        m_stride = rowBytes / (m_pf.bitsPerPixel / 8);
    }
}

void DIBSectionBuffer::DeriveFormatFromSection()
{
    DIBSECTION section{};
    if (::GetObject(m_bitmap, sizeof section, &section) == 0)
        ThrowLastError();
    const int bits = section.dsBm.bmBitsPixel;
    m_pf.bitsPerPixel = static_cast<std::uint8_t>(bits);
    m_pf.depth = static_cast<std::uint8_t>(bits);
    m_pf.bigEndian = 0;
    // Above 8 bits the pixels are true colour whatever was asked for; otherwise the requested flag
    // stays.
    m_pf.trueColour = m_pf.trueColour || bits > 8;
    if (bits > 8) {
        const DWORD* masks = section.dsBitfields;
        const MaxShift red = MaskMaxShift(masks[0]);
        const MaxShift green = MaskMaxShift(masks[1]);
        const MaxShift blue = MaskMaxShift(masks[2]);
        m_pf.redMax = red.max;
        m_pf.redShift = red.shift;
        m_pf.greenMax = green.max;
        m_pf.greenShift = green.shift;
        m_pf.blueMax = blue.max;
        m_pf.blueShift = blue.shift;
        m_pf.depth = static_cast<std::uint8_t>(BitLength(masks[0] | masks[1] | masks[2]));
    } else {
        ApplyColourMap();
    }
}

void DIBSectionBuffer::ApplyColourMap()
{
    RGBQUAD colours[kColourSlots];
    for (int i = 0; i < kColourSlots; ++i) {
        // The table holds 16-bit components and RGBQUAD 8-bit ones, so the high byte is kept:
        // 0xFFFF becomes 0xFF.
        colours[i].rgbRed = static_cast<BYTE>(m_colourTable[i].red >> 8);
        colours[i].rgbGreen = static_cast<BYTE>(m_colourTable[i].green >> 8);
        colours[i].rgbBlue = static_cast<BYTE>(m_colourTable[i].blue >> 8);
        colours[i].rgbReserved = 0;
    }
    WindowDcHolder dc(m_window);
    MemoryDcWithObject memory(dc, m_bitmap);
    if (::SetDIBColorTable(memory, 0, kColourSlots, colours) == 0)
        ThrowLastError();
}

}  // namespace morvu

/*
 * Owns a GDI palette and copies ranges of a 16-bit colour map into it. The constructor creates it
 * with 256 black entries, SetColours resizes and fills it, and the destructor deletes it. Each
 * change of colours unrealizes the palette first, so that the next RealizePalette maps it to the
 * system palette anew.
 */
#include "remote/display/gdi/PaletteHolder.h"

#include <vector>

#include "log/Logger.h"
#include "remote/display/gdi/SystemErrorText.h"
#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

const Logger s_log = Logger::GetLogger("Morvu.Skylet");

constexpr WORD kPaletteVersion = 0x300;

}  // namespace

PaletteHolder::PaletteHolder()
{
    // LOGPALETTE declares one entry; the other 255 follow it in memory.
    std::vector<std::uint8_t> memory(sizeof(LOGPALETTE) + (kMaxEntries - 1) * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(memory.data());
    logical->palVersion = kPaletteVersion;
    logical->palNumEntries = kMaxEntries;
    m_palette = ::CreatePalette(logical);
    if (!m_palette)
        ThrowLastError();
}

PaletteHolder::~PaletteHolder()
{
    // A destructor must not throw: a failure here is only worth a line.
    if (!::DeleteObject(m_palette))
        s_log.Warning() << "unable to delete palette: " << LastErrorText().c_str();
}

void PaletteHolder::SetColours(int firstIndex, int count, const Colour16* colours)
{
    if (firstIndex < 0 || count < 0 || firstIndex + count > kMaxEntries)
        throw InternalErrException("too many palette entries");
    if (count == 0)
        return;
    // The recorded size starts at 0, not 256: a first call with (0, 16) cuts the palette to 16
    // entries, and a later (10, 4) needs 14 and leaves it alone.
    const int needed = firstIndex + count;
    if (needed > m_recordedSize) {
        if (!::ResizePalette(m_palette, static_cast<UINT>(needed)))
            ThrowLastError();
        // Recorded only after the resize succeeded, so a failure leaves the old size in force.
        m_recordedSize = needed;
    }
    PALETTEENTRY entries[kMaxEntries];
    for (int i = 0; i < count; ++i) {
        // The high byte is kept: 65535 becomes 255 and 32768 becomes 128.
        entries[i].peRed = static_cast<BYTE>(colours[i].red >> 8);
        entries[i].peGreen = static_cast<BYTE>(colours[i].green >> 8);
        entries[i].peBlue = static_cast<BYTE>(colours[i].blue >> 8);
        entries[i].peFlags = 0;
    }
    ::UnrealizeObject(m_palette);
    if (::SetPaletteEntries(m_palette, static_cast<UINT>(firstIndex), static_cast<UINT>(count), entries) == 0)
        ThrowLastError();
}

}  // namespace morvu

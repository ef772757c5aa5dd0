/*
 * Hands out ready-made stamp bitmaps by colour and pen width. Acquire takes an entry out of the
 * order list, building its pixels if no cached one matches, and Release puts it back at the front.
 * An entry that is out can be neither recycled nor handed to a second caller, so each Acquire
 * needs one Release.
 */
#include "board/pens/StampCache.h"

#include <algorithm>

#include "board/pens/IDrawPen.h"
#include "board/pens/MagicStamp.h"

StampCache& StampCache::Instance()
{
    static StampCache cache;
    return cache;
}

StampCache::StampCache()
{
    // The list points into the array, whose entries stay put because the cache cannot be copied.
    for (StampEntry& entry : m_entries)
        m_order.push_back(&entry);
}

StampCache::~StampCache()
{
    for (StampEntry& entry : m_entries) {
        if (entry.dc != nullptr) {
            // GDI does not delete a bitmap that is still selected into a DC, so the DC's first
            // bitmap goes back in before the delete.
            if (entry.replaced != nullptr)
                SelectObject(entry.dc, entry.replaced);
            DeleteDC(entry.dc);
        }
        if (entry.bitmap != nullptr)
            DeleteObject(entry.bitmap);
    }
}

StampEntry* StampCache::Acquire(COLORREF colour, int penWidth)
{
    // Clamped before the search, so widths beyond the range share the entry of the nearest limit.
    penWidth = std::clamp(penWidth, kMinPenWidth, kMaxPenWidth);
    for (auto it = m_order.begin(); it != m_order.end(); ++it) {
        // An entry without a DC was not built or its build failed, so it does not count as a
        // match.
        if ((*it)->colour == colour && (*it)->penWidth == penWidth && (*it)->dc != nullptr) {
            StampEntry* entry = *it;
            m_order.erase(it);
            return entry;
        }
    }
    // All 20 entries are out with callers.
    if (m_order.empty())
        return nullptr;
    StampEntry* entry = m_order.back();
    m_order.pop_back();
    Build(*entry, colour, penWidth);
    return entry;
}

void StampCache::Release(StampEntry* entry)
{
    // Takes the null that Acquire can return.
    if (entry != nullptr)
        m_order.push_front(entry);
}

void StampCache::Build(StampEntry& entry, COLORREF colour, int penWidth)
{
    ++m_builds;
    entry.colour = colour;
    entry.penWidth = penWidth;
    entry.width = magic_stamp::Width(penWidth);
    entry.height = magic_stamp::Height(penWidth);
    // A recycled entry keeps its DC; only the bitmap is made anew, as its size depends on the pen
    // width.
    if (entry.dc == nullptr) {
        const HDC display = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
        entry.dc = CreateCompatibleDC(display);
        if (display != nullptr)
            DeleteDC(display);
    }
    if (entry.bitmap != nullptr) {
        if (entry.replaced != nullptr)
            SelectObject(entry.dc, entry.replaced);
        DeleteObject(entry.bitmap);
        entry.bitmap = nullptr;
        entry.replaced = nullptr;
    }
    if (entry.dc == nullptr)
        return;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = entry.width;
    info.bmiHeader.biHeight = entry.height;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(entry.width * entry.height * 4);
    void* bits = nullptr;
    entry.bitmap = CreateDIBSection(entry.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (entry.bitmap == nullptr || bits == nullptr)
        return;
    entry.replaced = SelectObject(entry.dc, entry.bitmap);

    // Premultiplied: each channel scaled by the opacity.
    const uint32_t red = GetRValue(colour), green = GetGValue(colour), blue = GetBValue(colour);
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int row = 0; row < entry.height; ++row) {
        uint32_t* line = pixels + static_cast<size_t>(entry.height - 1 - row) * entry.width;
        for (int column = 0; column < entry.width; ++column) {
            const uint32_t a = magic_stamp::Alpha(penWidth, row, column);
            // AlphaBlend expects colours already scaled by alpha: at opacity 16, a channel of 255
            // becomes 16 and one of 128 becomes 8.
            line[column] = a << 24 | (red * a / 255) << 16 | (green * a / 255) << 8 | (blue * a / 255);
        }
    }
    GdiFlush();
}

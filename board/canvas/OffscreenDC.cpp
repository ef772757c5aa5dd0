/*
 * Builds a memory DC and bitmap for a target and hands them on or frees them as a pair. Create and
 * move assignment release the old pair before taking a new one. The stored rectangle alone decides
 * the bitmap's size.
 */
#include "board/canvas/OffscreenDC.h"

#include <climits>
#include <utility>

OffscreenDC::OffscreenDC(HDC target, const RECT* rect)
{
    Create(target, rect);
}

OffscreenDC::OffscreenDC(OffscreenDC&& other) noexcept
{
    MoveFrom(other);
}

OffscreenDC& OffscreenDC::operator=(OffscreenDC&& other) noexcept
{
    if (this != &other) {
        Release();
        MoveFrom(other);
    }
    return *this;
}

// Overwrites the handles without freeing them, so this object must hold none; nulling the source
// keeps its destructor from freeing them too.
void OffscreenDC::MoveFrom(OffscreenDC& other) noexcept
{
    m_memoryDc = std::exchange(other.m_memoryDc, nullptr);
    m_targetDc = std::exchange(other.m_targetDc, nullptr);
    m_bitmap = std::exchange(other.m_bitmap, nullptr);
    m_previousBitmap = std::exchange(other.m_previousBitmap, nullptr);
    m_rect = std::exchange(other.m_rect, RECT{});
}

void OffscreenDC::Create(HDC target, const RECT* rect)
{
    Release();
    m_targetDc = target;
    if (rect != nullptr) {
        m_rect = *rect;
    } else if (GetClipBox(target, &m_rect) == ERROR) {
        SetRectEmpty(&m_rect);
    }
    m_memoryDc = CreateCompatibleDC(target);
    // GDI answers a 0 size with its shared 1x1 stock bitmap, which is not
    // ours to delete: an empty rectangle gets no bitmap.
    if (Width() > 0 && Height() > 0) {
        // Made from the target: a new memory DC holds a monochrome bitmap and would yield a
        // monochrome one.
        m_bitmap = CreateCompatibleBitmap(target, Width(), Height());
    }
    if (m_memoryDc != nullptr && m_bitmap != nullptr) {
        m_previousBitmap = SelectObject(m_memoryDc, m_bitmap);
    }
}

void OffscreenDC::Release()
{
    // GDI does not delete a bitmap still selected into a DC, so this comes first.
    if (m_memoryDc != nullptr && m_previousBitmap != nullptr) {
        SelectObject(m_memoryDc, m_previousBitmap);
    }
    m_previousBitmap = nullptr;
    if (m_bitmap != nullptr && DeleteObject(m_bitmap)) {
        m_bitmap = nullptr;
    }
    if (m_memoryDc != nullptr) {
        DeleteDC(std::exchange(m_memoryDc, nullptr));
    }
}

namespace {

// The extent from low to high; 0 when it is negative or does not fit an int.
int Extent(LONG low, LONG high)
{
    // Widened first, as a LONG difference can overflow: -2000000000 to 2000000000 gives
    // 4000000000, past INT_MAX, hence 0.
    const long long extent = static_cast<long long>(high) - low;
    return extent > 0 && extent <= INT_MAX ? static_cast<int>(extent) : 0;
}

}  // namespace

int OffscreenDC::Width() const
{
    return Extent(m_rect.left, m_rect.right);
}

int OffscreenDC::Height() const
{
    return Extent(m_rect.top, m_rect.bottom);
}

#pragma once

#include <windows.h>

// A memory device context with a compatible bitmap of a rectangle's size,
// made and released together. Drawing coordinates in the memory DC start at
// (0, 0) whatever the rectangle's corner. Used by the thread that made it.
//
// GDI failures are not errors here: a memory DC or bitmap that GDI would not
// make stays null, and the caller sees that in GetDC or GetBitmap.
class OffscreenDC {
public:
    // Nothing made yet.
    OffscreenDC() = default;
    // For target, of rect's size; of target's clip box when rect is null.
    OffscreenDC(HDC target, const RECT* rect);
    ~OffscreenDC() { Release(); }

    OffscreenDC(const OffscreenDC&) = delete;
    OffscreenDC& operator=(const OffscreenDC&) = delete;
    OffscreenDC(OffscreenDC&& other) noexcept;
    OffscreenDC& operator=(OffscreenDC&& other) noexcept;

    // Releases what it holds, then makes a new memory DC and bitmap.
    void Create(HDC target, const RECT* rect);

    // Selects the previous bitmap back and deletes the bitmap and the memory
    // DC. A second call does nothing.
    void Release();

    HDC GetDC() const { return m_memoryDc; }
    // The DC it was made for; not owned and possibly gone by now.
    HDC GetTargetDC() const { return m_targetDc; }
    HBITMAP GetBitmap() const { return m_bitmap; }
    const RECT& GetRect() const { return m_rect; }
    // The bitmap's size: the rectangle's, 0 for an empty rectangle.
    int Width() const;
    int Height() const;

private:
    void MoveFrom(OffscreenDC& other) noexcept;

    HDC m_memoryDc = nullptr;
    HDC m_targetDc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previousBitmap = nullptr;
    RECT m_rect{};
};

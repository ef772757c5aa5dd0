#pragma once
// Draws video samples into a renderer's window: straight from the DIB
// section when the sample came from the renderer's own image allocator,
// else from the sample's buffer; stretched from the source rectangle of the
// image to the target rectangle of the window.
#include "platform/dshow/MediaType.h"
#include "platform/dshow/video/Dib.h"

class CBaseWindow;

class CDrawImage {
public:
    explicit CDrawImage(CBaseWindow* window);
    CDrawImage(const CDrawImage&) = delete;
    CDrawImage& operator=(const CDrawImage&) = delete;

    // Takes the window's device contexts; call once the window exists.
    void SetDrawContext();
    void SetTargetRect(const RECT* target);
    void GetTargetRect(RECT* target) const;
    void SetSourceRect(const RECT* source);
    void GetSourceRect(RECT* source) const;
    void NotifyMediaType(const CMediaType* type) { m_pMediaType = type; }
    // Whether samples come from the renderer's own image allocator.
    void NotifyAllocator(BOOL usingImageAllocator) { m_bUsingImageAllocator = usingImageAllocator; }
    BOOL UsingImageAllocator() const { return m_bUsingImageAllocator; }
    void IncrementPaletteVersion() { ++m_PaletteVersion; }
    void ResetPaletteVersion() { m_PaletteVersion = 0; }
    LONG PaletteVersion() const { return m_PaletteVersion; }
    // The source rectangle scaled to the image's own size (stretching is
    // relative to the connected type's size, not the window's).
    RECT ScaleSourceRect(const RECT* source) const;

    BOOL DrawImage(IMediaSample* sample);

private:
    void FastRender(IMediaSample* sample);
    void SlowRender(IMediaSample* sample);

    CBaseWindow* m_pBaseWindow;
    HDC m_hdc = nullptr;
    HDC m_MemoryDC = nullptr;
    const CMediaType* m_pMediaType = nullptr;
    BOOL m_bUsingImageAllocator = FALSE;
    LONG m_PaletteVersion = 0;
    RECT m_SourceRect = {};
    RECT m_TargetRect = {};
    BOOL m_bStretch = FALSE;
};

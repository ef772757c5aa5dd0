#pragma once
// Where the framebuffer lies in the display window: stretched to the client
// area (optionally keeping its aspect, letterboxed and centred), or 1:1,
// centred when smaller than the client area and scrolled when larger.
// Plain geometry; the window keeps one under its lock.

#include "remote/pixels/Rect.h"

namespace morvu {

enum class ScaleMode { OneToOne, ToWindow };
enum class AspectMode { Stretch, Keep };

class DisplayScaling {
public:
    void SetMode(ScaleMode scale, AspectMode aspect)
    {
        m_scale = scale;
        m_aspect = aspect;
    }
    ScaleMode Scale() const { return m_scale; }
    AspectMode Aspect() const { return m_aspect; }

    // Recomputes the ratios and the letterbox offsets; keeps the previous
    // ones while either size is unknown (0 wide).
    void Compute(int clientWidth, int clientHeight, int bufferWidth, int bufferHeight);
    void SetScroll(const Point& scroll) { m_scroll = scroll; }
    const Point& ScrollPosition() const { return m_scroll; }

    Point ToWindow(const Point& framebuffer) const;
    Point ToFramebuffer(const Point& window) const;
    // By its two corners.
    Rect ToWindow(const Rect& framebuffer) const;

    // Scroll limits at 1:1: 0 .. buffer - client (0 when the buffer fits).
    Point MaxScroll() const;
    Point ClampScroll(const Point& scroll) const;

    Point Offset() const { return {m_offsetX, m_offsetY}; }
    int DestinationWidth() const { return m_destinationWidth; }
    int DestinationHeight() const { return m_destinationHeight; }
    int SourceWidth() const { return m_sourceWidth; }
    int SourceHeight() const { return m_sourceHeight; }

private:
    bool Scaling() const { return m_scale == ScaleMode::ToWindow; }

    ScaleMode m_scale = ScaleMode::ToWindow;
    AspectMode m_aspect = AspectMode::Keep;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_bufferWidth = 0;
    int m_bufferHeight = 0;
    // x ratio = destination width / source width, y likewise
    int m_sourceWidth = 1;
    int m_destinationWidth = 1;
    int m_sourceHeight = 1;
    int m_destinationHeight = 1;
    int m_offsetX = 0;
    int m_offsetY = 0;
    Point m_scroll;
};

}  // namespace morvu

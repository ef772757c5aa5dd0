/*
 * Turns raw stroke points into painted pixels. LineBezier sorts incoming points into control
 * points and curve ends, and DrawCurve samples each finished curve. For each new pixel UpdateMasks
 * works out what the last stamp has not covered, and Stamp blends those pixels by their distance
 * from the line. The steps talk through m_state, so order matters: currentWidth, spread and
 * drawMask must be set before a stamp is made. Previews run the same path on a copy of the object.
 */
#include "linedraw/core/LineStroker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace linedraw {

namespace {

// Below this angle (degrees) a corner counts as a sharp turn.
constexpr int kSharpTurnDegrees = 130;
// Widths above these get round corners and round starts.
constexpr int kThickWidth = 70;
constexpr int kVeryThickWidth = 150;
// The last segment of a stroke ends no wider than this.
constexpr int kLastEndWidth = 30;

// Falls from 300 at width 0 to 100 at width 255 and stays 100 at 256, so for clamped widths the
// divisions of 255 by the spread never meet zero.
int Spread(int width)
{
    return (255 - width) * 200 / 255 + 100;
}

int MaxDistance(LinePoint a, LinePoint b)
{
    return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
}

LinePoint Times256(LinePoint p)
{
    return {p.x * 256, p.y * 256};
}

// One coordinate of the quadratic Bezier point, in 1/256 pixel.
int32_t BezierCoordinate(int32_t s, int32_t k, int32_t e, float t)
{
    // Rounding could turn a constant 256 into 255.99, which the cast cuts to 255; the point would
    // then fall in pixel 0 instead of 1.
    if (s == k && k == e)
        return s;
    const long double tl = t;
    const long double u = 1.0L - tl;
    return static_cast<int32_t>(2.0L * k * u * tl + s * u * u + e * tl * tl);
}

void CopyMask(StampMask& to, const StampMask& from)
{
    std::memcpy(to, from, sizeof(StampMask));
}

// The shifts of a footprint row: a shift past the row's width empties it.
uint32_t ShiftRow(uint32_t row, int by)
{
    // C++ leaves shifts of a 32-bit value by 32 or more undefined, so they are answered here.
    if (by >= 32 || by <= -32)
        return 0;
    return by >= 0 ? row << by : row >> -by;
}

// Offsets must lie within -6 to 6; Stamp caps its radius for this. Column -6 is bit 12 and column
// 6 is bit 0, so shifting a row left moves its pixels to the left.
bool InMask(const StampMask& mask, int i, int j)
{
    return (mask[kMaskCentre + i] >> (kMaskCentre - j)) & 1;
}

void SetInMask(StampMask& mask, int i, int j)
{
    mask[kMaskCentre + i] |= 1u << (kMaskCentre - j);
}

}  // namespace

LineStroker::LineStroker()
{
    m_state.pi = 4 * std::atan2(1.0, 1.0);
    // A corner may be drawn before any dot has set the spread (a stroke
    // whose first segment is not a first one): start from width 0's spread,
    // never from a zero divisor.
    m_state.spread = Spread(0);
}

void LineStroker::LineBezier(IPixelSurface& surface, int xPrev, int yPrev, int x, int y, int width,
                             uint32_t colour, int32_t position, int limit, float zoom)
{
    LineState& s = m_state;
    xPrev = std::clamp(xPrev, -kMaxCoordinate, kMaxCoordinate);
    yPrev = std::clamp(yPrev, -kMaxCoordinate, kMaxCoordinate);
    x = std::clamp(x, -kMaxCoordinate, kMaxCoordinate);
    y = std::clamp(y, -kMaxCoordinate, kMaxCoordinate);

    // Width 200 stays 200 with limit 255, but becomes 100 with limit 300.
    int w = std::min(width, limit);
    if (limit > 256)
        w /= 2;
    w = std::clamp(w, 0, kMaxWidth);
    // A curve that ended in a turn leaves this set, which would shrink the radius of this
    // segment's first dots.
    s.afterTurn = 0;

    s.red = colour & 0xFF;
    s.green = (colour >> 8) & 0xFF;
    s.blue = (colour >> 16) & 0xFF;

    // Written as a negation so that NaN, too, falls back to 1.
    if (!(zoom > 0.0f) || !std::isfinite(zoom))
        zoom = 1.0f;
    if (zoom >= 1.0f) {
        // Either block or step is 1: zoom 2.5 gives block 2, zoom 0.25 gives step 4. Capping
        // before the cast keeps even an infinite 1 / zoom within int range.
        s.block = static_cast<int32_t>(std::min(zoom, static_cast<float>(kMaxZoomFactor)));
        s.step = 1;
    } else {
        s.block = 1;
        s.step = static_cast<int32_t>(std::min(1.0f / zoom, static_cast<float>(kMaxZoomFactor)));
    }

    m_surface = &surface;
    const LinePoint to{x, y};
    if (position == kLineFirst) {
        s.started = 0;
        s.end = to;
        // The old footprint belongs to another stroke; the dot below records its own pixels in the
        // empty one. currentWidth must also be set first, because Stamp reads it.
        CopyMask(s.currentFootprint, s.zeroMask);
        s.currentWidth = s.endWidth = w;
        DrawDot(x, y, w);
        s.turnRef = {};
        return;
    }
    // The second segment of a stroke only stores its two points. With parity at 1, the next point
    // takes the control branch.
    if (!s.started) {
        s.drawnOnce = 0;
        s.started = 1;
        s.end = {xPrev, yPrev};
        s.end256 = Times256(s.end);
        s.parity = 1;
        s.lastRaw = to;
        s.lastRawWidth = w;
        s.steps = std::max(std::abs(x - xPrev), std::abs(y - yPrev));
        return;
    }
    if (xPrev == x && yPrev == y)
        return;

    // For raw points P0 to P3, P0 is the start and P1 the control point. P2 arrives with parity 0
    // and supplies the end width, and P3 arrives with parity 1 and ends the curve at the middle of
    // P1 and P3. The next curve starts there with P3 as its control point.
    s.parity = (s.parity + 1) % 2;
    if (s.parity == 0) {
        // A control point: the curve so far is extended, drawn only at the end.
        if (position != kLineLast && std::abs(s.lastRaw.x - x) < 2 && std::abs(s.lastRaw.y - y) < 2) {
            // Back to 1, so the next point tries this same role again.
            s.parity = 1;
            return;
        }
        s.startWidth = s.endWidth;
        s.controlWidth = s.lastRawWidth;
        s.start = s.end;
        s.start256 = s.end256;
        s.previousControl = s.control;
        s.control = s.lastRaw;
        s.endWidth = w;
        s.end = to;
        s.steps += MaxDistance(to, s.control);
        if (position != kLineLast)
            return;
        s.end256 = Times256(s.end);
        if (!s.preview)
            s.endWidth = std::min(s.endWidth, kLastEndWidth);
        DrawCurve();
        return;
    }

    // A midpoint: the curve runs to halfway between the control point and here.
    if (position != kLineLast && std::abs(s.end.x - x) < 2 && std::abs(s.end.y - y) < 2) {
        // From 2 the next step gives (2 + 1) % 2 = 1, so the next point is again taken as a
        // midpoint.
        s.parity = 2;
        return;
    }
    s.lastRawWidth = w;
    s.lastRaw = to;
    s.end = {(x + s.control.x) / 2, (y + s.control.y) / 2};
    s.end256 = {((x + s.control.x) * 256) / 2, ((y + s.control.y) * 256) / 2};
    // Halving can round onto a neighbour: between x = 10 and x = 11 on one row it gives 10. Such a
    // curve has no second leg, so a later point must supply the end.
    if (s.end == s.control || s.end == s.lastRaw) {
        s.parity = 2;
        return;
    }
    if (position == kLineLast) {
        s.end = s.lastRaw;
        s.end256 = Times256(s.lastRaw);
        s.steps = 2 * MaxDistance(s.start, s.end);
        if (!s.preview)
            s.endWidth = std::min(s.endWidth, kLastEndWidth);
    }
    DrawCurve();
}

void LineStroker::DrawPending(IPixelSurface& surface, int x, int y, int width, uint32_t colour, int limit,
                              float zoom) const
{
    // Before the stroke has two points there is nothing held back: its first
    // segment painted a dot at its end.
    if (m_state.started == 0)
        return;
    // The copy takes all changes to masks, history and painted box, so TakePaintedBox on the real
    // stroke does not report preview pixels.
    LineStroker preview(*this);
    preview.m_state.preview = true;
    // As a closing segment that ends at the newest point itself: once the
    // stroke has started, the previous point only tells a repeated point,
    // which this is not.
    preview.LineBezier(surface, x + 1, y, x, y, width, colour, kLineLast, limit, zoom);
}

LineStroker::PixelBox LineStroker::PendingBounds(int x, int y, float zoom) const
{
    const LineState& s = m_state;
    if (s.started == 0)
        return {};
    x = std::clamp(x, -kMaxCoordinate, kMaxCoordinate);
    y = std::clamp(y, -kMaxCoordinate, kMaxCoordinate);
    // The held curve runs through three points: as
    // LineBezier takes the closing segment, from the end of the last curve
    // through the newest raw point when the next point would be a control
    // point, else from the start through the control point held. A stamp
    // reaches kMaskCentre pixels from its centre, and corner dots stand on
    // the last few stamps before the curve's start.
    constexpr int kCornerReach = 4;
    constexpr int kReach = kMaskCentre + kCornerReach + 1;
    const bool nextIsControl = (s.parity + 1) % 2 == 0;
    const LinePoint from = nextIsControl ? s.end : s.start;
    const LinePoint through = nextIsControl ? s.lastRaw : s.control;
    // A quadratic Bezier curve stays inside the triangle of its three points, so their extremes
    // plus the reach bound it. At zoom 1, points (10, 10), (20, 10) and (30, 10) give the box -1,
    // -1, 43, 22.
    int left = std::min({from.x, through.x, x});
    int right = std::max({from.x, through.x, x + 1});
    int top = std::min({from.y, through.y, y});
    int bottom = std::max({from.y, through.y, y});
    left -= kReach;
    top -= kReach;
    right += kReach + 1;
    bottom += kReach + 1;
    if (!(zoom > 0.0f) || !std::isfinite(zoom))
        zoom = 1.0f;
    if (zoom >= 1.0f) {
        const int block = static_cast<int>(std::min(zoom, static_cast<float>(kMaxZoomFactor)));
        return {left * block, top * block, right * block, bottom * block};
    }
    const int step = static_cast<int>(std::min(1.0f / zoom, static_cast<float>(kMaxZoomFactor)));
    // Integer division rounds toward zero, so one extra pixel on each side keeps the box wide
    // enough.
    return {left / step - 1, top / step - 1, right / step + 1, bottom / step + 1};
}

void LineStroker::DrawCurve()
{
    LineState& s = m_state;
    const LinePoint S = s.start, K = s.control, E = s.end;

    if (std::abs(S.x - K.x) < 3 && std::abs(S.y - K.y) < 3 && std::abs(K.x - E.x) < 3 &&
        std::abs(K.y - E.y) < 3 && s.controlWidth > kThickWidth) {
        // Too short to show a width change: dots keep it round.
        DrawDot(S.x, S.y, s.startWidth);
        DrawDot(K.x, K.y, s.controlWidth);
        DrawDot(E.x, E.y, s.endWidth);
        const LinePoint m1{(S.x + K.x) / 2, (S.y + K.y) / 2};
        if (m1 != S && m1 != K)
            DrawDot(m1.x, m1.y, (s.startWidth + s.controlWidth) / 2);
        const LinePoint m2{(E.x + K.x) / 2, (E.y + K.y) / 2};
        if (m2 != K && m2 != E)
            DrawDot(m2.x, m2.y, (s.controlWidth + s.endWidth) / 2);
    }

    const int a1 = TurnAngle(S, K, E);
    const int a2 = TurnAngle(s.previousControl, S, K);
    if (a2 < kSharpTurnDegrees)
        s.turnRef = S;
    // Tested second, so when both corners are sharp the newer one, at the control point, becomes
    // the reference.
    if (a1 < kSharpTurnDegrees)
        s.turnRef = K;

    if (a1 < kSharpTurnDegrees || a2 < kSharpTurnDegrees) {
        // Fill the outside of the corner with the last thick stamps.
        for (int k = -1; k >= -3; --k) {
            // Slots not yet written have width 0 and fail the width test below. DrawDot changes
            // the spread, so the reach is worked out anew for each entry.
            const StampRecord* entry = HistoryBefore(k);
            if (entry == nullptr)
                break;
            const int reach = 255 / s.spread + 6;
            if (entry->width > kVeryThickWidth && std::abs(entry->pixel.x - s.turnRef.x) < reach &&
                std::abs(entry->pixel.y - s.turnRef.y) < reach)
                DrawDot(entry->pixel.x, entry->pixel.y, entry->width);
        }
    }

    LinePoint previousPrecise = s.start256;
    LinePoint previousPixel{s.start256.x >> 8, s.start256.y >> 8};
    // Oversamples the estimated length: 10 becomes 40 samples, 30 becomes 90. A length of 0 skips
    // the loop, so steps - 1 is never a zero divisor.
    s.steps = s.steps < 20 ? s.steps * 4 : s.steps * 3;
    const LinePoint K256 = Times256(K);
    int roundStarts = 0;
    for (int i = 1; i < s.steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(s.steps - 1);
        const LinePoint X{BezierCoordinate(s.start256.x, K256.x, s.end256.x, t),
                          BezierCoordinate(s.start256.y, K256.y, s.end256.y, t)};
        const LinePoint p{X.x >> 8, X.y >> 8};
        // Several samples fall in one pixel; stamping it again would blend its soft edge twice.
        if (p == previousPixel)
            continue;
        // The 64-bit product is needed: a width difference of 256 times several million steps
        // exceeds 32 bits.
        s.currentWidth = static_cast<int32_t>(s.startWidth +
                                              static_cast<int64_t>(s.endWidth - s.startWidth) * i / s.steps);
        AddHistory(p, X, s.currentWidth);
        if (!s.drawnOnce && roundStarts < 3) {
            // The first pixels of a stroke become full dots: a round start.
            DrawDot(p.x, p.y, s.currentWidth);
            s.mergePending = 1;
            ++roundStarts;
        }
        s.spread = Spread(s.currentWidth);
        UpdateMasks(previousPixel, p, previousPrecise, X);

        const int dx = X.x - previousPrecise.x;
        const int dy = X.y - previousPrecise.y;
        const int sx = dx < 0 ? -1 : 1;
        const int sy = dy < 0 ? -1 : 1;
        int a = 0;
        int b = 0;
        // Both branches give a = spread * |dy| / length and b = spread * |dx| / length, the parts
        // of a vector at right angles to the movement. Stamp uses them to measure distance across
        // the line.
        if (std::abs(dx) > std::abs(dy)) {
            const double u = std::atan2(std::abs(dy), std::abs(dx));
            a = static_cast<int>(s.spread * std::sin(u));
            b = static_cast<int>(s.spread * std::cos(u));
        } else {
            const double u = std::atan2(std::abs(dx), std::abs(dy));
            a = static_cast<int>(s.spread * std::cos(u));
            b = static_cast<int>(s.spread * std::sin(u));
        }
        // Distance from the precise point, not from the pixel centre.
        const int fx = X.x - 256 * p.x;
        const int fy = X.y - 256 * p.y;
        // For a level line with spread 260 whose precise point lies half a pixel down (fy = 128),
        // c is 130. Rows 0 and 1 then get distances 130 and -130, so both are shaded equally.
        const int c = (fy * b * sy - fx * a * sx) >> 8;

        s.partialStamp = 0;
        const int near = 255 / s.spread + 3;
        if (s.currentWidth > kThickWidth && std::abs(p.x - s.turnRef.x) < near &&
            std::abs(p.y - s.turnRef.y) < near &&
            (s.previousTurnDegrees < kSharpTurnDegrees || a1 < kSharpTurnDegrees || a2 < kSharpTurnDegrees)) {
            // Cleared before the dot so that it gets its full radius, then set again so that a
            // line stamp following it gets the smaller one.
            s.afterTurn = 0;
            if (s.currentWidth > kVeryThickWidth) {
                DrawDot(p.x, p.y, s.currentWidth);
                // With an empty footprint the next stamp leaves nothing out as already covered.
                CopyMask(s.currentFootprint, s.zeroMask);
                s.afterTurn = 1;
            } else {
                s.partialStamp = 1;
                Stamp(p.x, p.y, c, sx, sy, a, b, StampShape::Line);
                s.partialStamp = 0;
                s.afterTurn = 1;
            }
        } else {
            Stamp(p.x, p.y, c, sx, sy, a, b, StampShape::Line);
            s.afterTurn = 0;
        }
        previousPrecise = X;
        previousPixel = p;
    }

    s.drawnOnce = 1;
    // This is the first leg of the next curve, from its start to its control point; LineBezier
    // adds the second leg.
    s.steps = MaxDistance(s.lastRaw, s.end);
    s.previousTurnDegrees = a1;
}

// The width given here sets only the spread. The radius and the solid core come from currentWidth
// as it stands.
void LineStroker::DrawDot(int x, int y, int width)
{
    LineState& s = m_state;
    for (uint32_t& row : s.drawMask)
        row = kMaskRowFull;
    s.spread = Spread(width);
    Stamp(x, y, 0, 0, 0, s.spread, s.spread, StampShape::Dot);
}

void LineStroker::Stamp(int x, int y, int offset, int sx, int sy, int a, int b, StampShape shape)
{
    LineState& s = m_state;
    int radius = 0;
    // At width 255 the spread is 100 and the usual radius 2 + 3 + 1 = 6; at width 25 it is 0 + 1 =
    // 1.
    if (s.afterTurn || s.partialStamp)
        radius = 255 / s.spread + (s.currentWidth > 175 ? (s.currentWidth - 175) / 25 : 0);
    else if (s.currentWidth < kThickWidth)
        radius = 255 / s.spread + 1;
    else
        radius = 255 / s.spread + s.currentWidth / kThickWidth + 1;
    radius = std::min(radius, kMaskCentre);

    // The centre is blended whatever the mask says, which is why the loop skips it.
    BlendPixel(x, y, offset);
    for (int i = -radius; i <= radius; ++i) {
        for (int j = -radius; j <= radius; ++j) {
            if (!InMask(s.drawMask, i, j) || (i == 0 && j == 0))
                continue;
            int m = 0;
            if (shape == StampShape::Dot) {
                m = static_cast<int>(std::sqrt(static_cast<double>(i * i + j * j)) * b + offset);
                // Recording the dot's pixels lets UpdateMasks keep the following line stamp off
                // them.
                if (std::abs(m) < s.currentWidth + 255)
                    SetInMask(s.currentFootprint, i, j);
            } else {
                m = j * sx * a - i * sy * b + offset;
            }
            BlendPixel(x + j, y + i, m);
        }
    }
}

// Distance is in spread units, not pixels. At width 255 (spread 100) colour is solid up to 382, or
// 3.8 pixels, and fades out by 637, or 6.4 pixels.
void LineStroker::BlendPixel(int x, int y, int distance)
{
    const LineState& s = m_state;
    // Zoomed out by 4, columns 3, 7 and 11 are left out, as are such rows; columns 0 to 2 share
    // device column 0.
    if (s.step > 1 && ((x + 1) % s.step == 0 || (y + 1) % s.step == 0))
        return;
    const int v = std::max(std::abs(distance) - 3 * s.currentWidth / 2, 0);
    if (v > 255)
        return;
    const int deviceX = x * s.block / s.step;
    const int deviceY = y * s.block / s.step;
    const uint32_t old = m_surface->GetPixel(deviceX, deviceY);
    if (old == kNoPixel)
        return;
    // Pen 200 over 100 with v = 55 gives (200 * 200 + 100 * 55) >> 8 = 177. The weights add up to
    // 255, so a channel cannot spill into the next one.
    const auto mix = [v](uint32_t pen, uint32_t was) { return (pen * (255 - v) + was * v) >> 8; };
    const uint32_t colour =
        mix(s.red, old & 0xFF) | mix(s.green, (old >> 8) & 0xFF) << 8 | mix(s.blue, (old >> 16) & 0xFF) << 16;
    // The whole block takes one colour, mixed from the old pixel at its top left corner.
    if (s.block > 1) {
        m_surface->FillBlock(x * s.block, y * s.block, s.block, colour);
        NotePainted(x * s.block, y * s.block, s.block);
    } else {
        m_surface->SetPixel(x / s.step, y / s.step, colour);
        NotePainted(x / s.step, y / s.step, 1);
    }
}

void LineStroker::NotePainted(int x, int y, int size)
{
    // An empty box is replaced, not widened, or the union would reach back to (0, 0).
    if (m_painted.right <= m_painted.left) {
        m_painted = {x, y, x + size, y + size};
        return;
    }
    m_painted.left = std::min(m_painted.left, x);
    m_painted.top = std::min(m_painted.top, y);
    m_painted.right = std::max(m_painted.right, x + size);
    m_painted.bottom = std::max(m_painted.bottom, y + size);
}

LineStroker::PixelBox LineStroker::TakePaintedBox()
{
    return std::exchange(m_painted, PixelBox{});
}

// Takes the half of the mask square behind the pen's movement as the new footprint and subtracts
// the last one. After two single steps to the right, only the diagonal j == i is left to draw.
void LineStroker::UpdateMasks(LinePoint previousPixel, LinePoint pixel, LinePoint previousPrecise,
                              LinePoint precise)
{
    LineState& s = m_state;
    CopyMask(s.previousFootprint, s.currentFootprint);
    const bool right = precise.x > previousPrecise.x;
    const bool down = precise.y > previousPrecise.y;
    for (int i = -kMaskCentre; i <= kMaskCentre; ++i) {
        uint32_t row = 0;
        for (int j = -kMaskCentre; j <= kMaskCentre; ++j) {
            const bool set = right ? (down ? i + j <= 0 : j <= i) : (down ? j >= i : i + j >= 0);
            if (set)
                row |= 1u << (kMaskCentre - j);
        }
        s.currentFootprint[kMaskCentre + i] = row;
    }
    // After a starting dot, the new half also counts as covered, on top of the dot's own pixels.
    if (s.mergePending) {
        s.mergePending = 0;
        for (int r = 0; r < kMaskSide; ++r)
            s.previousFootprint[r] |= s.currentFootprint[r];
    }

    // Move the previous footprint into the new centre's frame.
    const int ddx = pixel.x - previousPixel.x;
    const int ddy = pixel.y - previousPixel.y;
    // With the centre moved right by 1, an old pixel at column 3 is now at column 2, one bit
    // further left.
    for (uint32_t& row : s.previousFootprint)
        row = ShiftRow(row, ddx);
    // A separate buffer, because after an upward move copying in place would read rows already
    // overwritten.
    StampMask moved{};
    for (int r = 0; r < kMaskSide; ++r) {
        const int64_t from = static_cast<int64_t>(r) + ddy;
        if (from >= 0 && from < kMaskSide)
            moved[r] = s.previousFootprint[from];
    }
    CopyMask(s.previousFootprint, moved);

    for (int r = 0; r < kMaskSide; ++r)
        s.drawMask[r] = s.currentFootprint[r] & ~s.previousFootprint[r];
}

void LineStroker::AddHistory(LinePoint pixel, LinePoint precise, int width)
{
    LineState& s = m_state;
    // A ring: newest starts at -1, so the first entry goes to slot 0 and the 21st overwrites it.
    s.newest = (s.newest + 1) % kHistorySize;
    s.history[s.newest] = {pixel, precise, width};
}

const StampRecord* LineStroker::HistoryBefore(int k) const
{
    if (m_state.newest < 0)
        return nullptr;
    // The double modulo keeps the index positive: newest 1 with k = -3 gives slot 18.
    return &m_state.history[((m_state.newest + k) % kHistorySize + kHistorySize) % kHistorySize];
}

// Returns the angle at p2 between the directions to p1 and p3: 180 for a straight run, 90 for a
// right angle, 0 for a reversal.
int LineStroker::TurnAngle(LinePoint p1, LinePoint p2, LinePoint p3) const
{
    // Device y grows downward, so the y differences are turned round.
    const double pi = m_state.pi;
    int a1 = static_cast<int>(std::atan2(static_cast<double>(p2.y - p1.y), static_cast<double>(p1.x - p2.x)) *
                              180 / pi);
    int a2 = static_cast<int>(std::atan2(static_cast<double>(p2.y - p3.y), static_cast<double>(p3.x - p2.x)) *
                              180 / pi);
    if (a1 < 0)
        a1 += 360;
    if (a2 < 0)
        a2 += 360;
    const int d = std::abs(a1 - a2);
    // Takes the shorter way round: directions of 350 and 10 degrees are 20 apart, not 340.
    return d > 180 ? 360 - d : d;
}

}  // namespace linedraw

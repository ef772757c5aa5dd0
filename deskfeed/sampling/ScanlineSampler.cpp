/*
 * Finds what changed on the screen since a kept picture while reading only part of it on most
 * polls. The screen is split into a grid of cells, and Poll drives the work: Sample compares one
 * row per band and marks the cells that differ, CatchUp makes the target equal to the kept
 * picture, and ReadMarked reads marked cells, copies their differing rows and marks neighbours
 * until no marked cell is unread. The flags in m_cells link these steps and start from zero in
 * each poll. ReadAll stands apart: it copies the whole screen without comparing.
 */
#include "deskfeed/sampling/ScanlineSampler.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "remote/encode/TileChanges.h"

namespace morvu {

namespace {

// Prime to the pitch, so that it visits every offset within a band once per
// kPitchRows polls; large, so that consecutive polls sample rows far apart and a
// change a few rows high is found early.
constexpr std::uint64_t kOffsetStep = 13;
static_assert(std::gcd(kOffsetStep, std::uint64_t{ScanlineSampler::kPitchRows}) == 1);
// A chunk of kMaxReadRows that starts on a band's border also ends on one, so ReadMarked never
// splits a cell between two reads.
static_assert(IScreenReader::kMaxReadRows % ScanlineSampler::kPitchRows == 0);
static_assert(ScanlineSampler::kJoinedRows <= IScreenReader::kMaxReadRows);
// Poll reports in tiles: a tile must be one cell wide and a whole number of bands high.
static_assert(kChangeTileSide % ScanlineSampler::kPitchRows == 0 &&
              kChangeTileSide == ScanlineSampler::kCellColumns);

// Two pixels a step: the C library's memcmp goes a byte at a time on some
// systems, and comparing is most of what a poll does in our own code.
bool SamePixels(const std::uint32_t* a, const std::uint32_t* b, int count)
{
    // Differences are gathered with OR and tested once at the end. With a count of 5, two steps
    // cover four pixels and the last is compared alone.
    std::uint64_t differ = 0;
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        differ |= x ^ y;
    }
    if (i < count)
        differ |= a[i] ^ b[i];
    return differ == 0;
}

// Rounds up so that a partial band or column at the screen's edge still counts: 1080 rows at 16 a
// band give 68. Meant for values that are not negative.
int CeilDiv(int value, int divisor)
{
    return (value + divisor - 1) / divisor;
}

}  // namespace

int ScanlineSampler::SampleRow(int band, std::uint64_t poll, int height)
{
    const int top = band * kPitchRows;
    const int rows = std::min(kPitchRows, height - top);
    // The pitch divides 64, so it is a power of two and the sequence stays in step even when the
    // product wraps. Were the pitch 16, poll 1 would give offset 13: row 2 in band 0 after
    // mirroring, row 29 in band 1 and row 34 in band 2.
    int offset = static_cast<int>(poll * kOffsetStep % kPitchRows);
    // Mirrored in every other band: the two rows either side of a band's
    // border are close when the offset is near either end.
    if (band % 2 == 0)
        offset = kPitchRows - 1 - offset;
    // The last band may be shorter than the pitch; the remainder keeps the row on the screen, and
    // some of its rows then come up more often.
    return top + offset % rows;
}

void ScanlineSampler::SampleReads(std::uint64_t poll, int width, int height, std::vector<Rect>& reads)
{
    reads.clear();
    const int bands = CeilDiv(height, kPitchRows);
    for (int band = 0; band < bands; ++band) {
        const int y = SampleRow(band, poll, height);
        int bottom = y + 1;
        if (band + 1 < bands) {
            const int next = SampleRow(band + 1, poll, height);
            // Two sample rows close together cost one read instead of two. The band taken in here
            // is skipped by the loop, so a read never spans more than two sample rows.
            if (next - y + 1 <= kJoinedRows) {
                bottom = next + 1;
                ++band;
            }
        }
        reads.push_back({0, y, width, bottom});
    }
}

// Turns marked cells into few rectangles, at the price of covering some unmarked cells: marks in
// columns 1 and 3 of a band give one span over columns 1 to 3. Every marked cell ends up inside
// some area.
std::vector<Rect> ScanlineSampler::MergeCells(const std::vector<std::uint8_t>& marked, int columns, int bands,
                                              int width, int height)
{
    std::vector<Rect> areas;
    Rect open;  // the area the previous band's span belongs to
    for (int band = 0; band < bands; ++band) {
        const std::uint8_t* cells = marked.data() + static_cast<std::size_t>(band) * columns;
        int first = 0;
        while (first < columns && !cells[first])
            ++first;
        if (first == columns) {
            if (!open.IsEmpty())
                areas.push_back(open);
            open = Rect();
            continue;
        }
        int last = columns - 1;
        while (!cells[last])
            --last;
        const Rect span{first * kCellColumns, band * kPitchRows, std::min((last + 1) * kCellColumns, width),
                        std::min((band + 1) * kPitchRows, height)};
        // Spans of neighbouring bands join only when they share columns; touching at an edge is
        // not enough. An empty band has already closed the open area above.
        if (!open.IsEmpty() && span.left < open.right && open.left < span.right) {
            open = open.UnionRect(span);
        } else {
            if (!open.IsEmpty())
                areas.push_back(open);
            open = span;
        }
    }
    if (!open.IsEmpty())
        areas.push_back(open);
    return areas;
}

// On failure the rows read so far stay in the target, so its picture is then a mixture and must
// not be used.
bool ScanlineSampler::ReadAll(IScreenReader& screen, int width, int height, ScreenFrame& into)
{
    if (into.width != width || into.height != height) {
        into.width = width;
        into.height = height;
        into.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }
    for (int top = 0; top < height; top += IScreenReader::kMaxReadRows) {
        const Rect area{0, top, width, std::min(top + IScreenReader::kMaxReadRows, height)};
        int stride = 0;
        const std::uint32_t* pixels = screen.Read(area, stride);
        if (!pixels)
            return false;
        for (int y = area.top; y < area.bottom; ++y)
            std::memcpy(into.Row(y), pixels + static_cast<std::size_t>(y - top) * stride,
                        static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    }
    return true;
}

bool ScanlineSampler::Sample(IScreenReader& screen, const ScreenFrame& kept, std::uint64_t poll)
{
    SampleReads(poll, kept.width, kept.height, m_sampleReads);
    for (const Rect& read : m_sampleReads) {
        int stride = 0;
        const std::uint32_t* pixels = screen.Read(read, stride);
        if (!pixels)
            return false;
        // Only the bands' sample rows are compared: the rows between them
        // come with the read but are not what this poll looks at.
        for (int band = read.top / kPitchRows; band <= (read.bottom - 1) / kPitchRows; ++band) {
            const int y = SampleRow(band, poll, kept.height);
            const std::uint32_t* row = pixels + static_cast<std::size_t>(y - read.top) * stride;
            const std::uint32_t* was = kept.Row(y);
            for (int column = 0; column < m_columns; ++column) {
                const int left = column * kCellColumns;
                const int count = std::min(kCellColumns, kept.width - left);
                // One differing row is enough to mark the cell; how far the change reaches is left
                // to ReadMarked.
                if (!SamePixels(row + left, was + left, count))
                    Cell(column, band) |= kMarked;
            }
        }
    }
    return true;
}

// Expects the target to equal the kept picture already, since only rows that differ are written.
// The pixels start at the area's top left corner, hence the offsets from it.
void ScanlineSampler::CompareCell(const std::uint32_t* pixels, int stride, const Rect& area, int column,
                                  int band, const ScreenFrame& kept, ScreenFrame& into)
{
    const Rect cell =
        Rect{column * kCellColumns, band * kPitchRows, (column + 1) * kCellColumns, (band + 1) * kPitchRows}
            .Intersect(area);
    const int count = cell.Width();
    const std::size_t rowBytes = static_cast<std::size_t>(count) * sizeof(std::uint32_t);
    bool changed = false, top = false, bottom = false, left = false, right = false;
    for (int y = cell.top; y < cell.bottom; ++y) {
        const std::uint32_t* now =
            pixels + static_cast<std::size_t>(y - area.top) * stride + (cell.left - area.left);
        const std::uint32_t* was = kept.Row(y) + cell.left;
        if (SamePixels(now, was, count))
            continue;
        changed = true;
        top |= y == cell.top;
        bottom |= y == cell.bottom - 1;
        // Edge columns are checked over all differing rows, so a change touching a side in a
        // single row still spreads the search that way.
        left |= now[0] != was[0];
        right |= now[count - 1] != was[count - 1];
        std::memcpy(into.Row(y) + cell.left, now, rowBytes);
    }
    std::uint8_t& flags = Cell(column, band);
    flags |= kRead;
    if (!changed)
        return;
    flags |= kChanged;
    // The change may go on beyond the cell where the samples did not look.
    if (top && band > 0)
        Cell(column, band - 1) |= kMarked;
    if (bottom && band + 1 < m_bands)
        Cell(column, band + 1) |= kMarked;
    if (left && column > 0)
        Cell(column - 1, band) |= kMarked;
    if (right && column + 1 < m_columns)
        Cell(column + 1, band) |= kMarked;
}

// Works in rounds, because comparing a cell may mark its neighbours. It ends because each round
// reads every cell that was marked and unread at its start, and kRead is not cleared within a
// poll.
bool ScanlineSampler::ReadMarked(IScreenReader& screen, const ScreenFrame& kept, ScreenFrame& into)
{
    for (;;) {
        bool any = false;
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            // A copy of the marks is taken, so marks set during this round do not alter the areas
            // being read.
            m_toRead[i] = (m_cells[i] & (kMarked | kRead)) == kMarked;
            any |= m_toRead[i] != 0;
        }
        if (!any)
            return true;
        for (const Rect& area : MergeCells(m_toRead, m_columns, m_bands, kept.width, kept.height)) {
            for (int top = area.top; top < area.bottom; top += IScreenReader::kMaxReadRows) {
                const Rect chunk{area.left, top, area.right,
                                 std::min(top + IScreenReader::kMaxReadRows, area.bottom)};
                int stride = 0;
                const std::uint32_t* pixels = screen.Read(chunk, stride);
                if (!pixels)
                    return false;
                for (int band = chunk.top / kPitchRows; band < CeilDiv(chunk.bottom, kPitchRows); ++band) {
                    for (int column = chunk.left / kCellColumns; column < CeilDiv(chunk.right, kCellColumns);
                         ++column) {
                        // A cell read in an earlier round keeps what it read then.
                        if (!(Cell(column, band) & kRead))
                            CompareCell(pixels, stride, chunk, column, band, kept, into);
                    }
                }
            }
        }
    }
}

// Afterwards the target equals the kept picture. The stale areas must cover every place where the
// two may differ; without them, or with another size, the whole picture is copied.
void ScanlineSampler::CatchUp(const ScreenFrame& kept, ScreenFrame& into, const std::vector<Rect>* stale)
{
    if (!stale || into.width != kept.width || into.height != kept.height ||
        into.pixels.size() != kept.pixels.size()) {
        into.width = kept.width;
        into.height = kept.height;
        into.pixels = kept.pixels;
        return;
    }
    for (const Rect& area : *stale) {
        const Rect rect = area.Intersect(kept.Bounds());
        for (int y = rect.top; y < rect.bottom; ++y)
            std::memcpy(into.Row(y) + rect.left, kept.Row(y) + rect.left,
                        static_cast<std::size_t>(rect.Width()) * sizeof(std::uint32_t));
    }
}

ScanlineSampler::Result ScanlineSampler::Poll(IScreenReader& screen, const ScreenFrame& kept,
                                              ScreenFrame& into, const std::vector<Rect>* stale,
                                              std::vector<Rect>& changed)
{
    changed.clear();
    m_columns = CeilDiv(kept.width, kCellColumns);
    m_bands = CeilDiv(kept.height, kPitchRows);
    m_cells.assign(static_cast<std::size_t>(m_columns) * m_bands, 0);
    m_toRead.resize(m_cells.size());
    const std::uint64_t poll = m_poll++;
    // The last poll of every kFullCheckPolls marks all cells instead of sampling, which finds
    // changes that the sample rows missed.
    if (poll % kFullCheckPolls == kFullCheckPolls - 1)
        std::fill(m_cells.begin(), m_cells.end(), kMarked);
    else if (!Sample(screen, kept, poll))
        return Result::kFailed;
    // Leaving before CatchUp means a still screen costs no copying, and the target is left as it
    // was.
    if (std::none_of(m_cells.begin(), m_cells.end(), [](std::uint8_t flags) { return flags != 0; }))
        return Result::kUnchanged;

    CatchUp(kept, into, stale);
    // A failure here leaves the target partly updated, so the caller must not go on treating it as
    // the picture it held before.
    if (!ReadMarked(screen, kept, into))
        return Result::kFailed;

    // Reported in rows of the encoder's tiles, as a full comparison would.
    constexpr int kBandsPerTile = kChangeTileSide / kPitchRows;
    for (int tileTop = 0; tileTop < m_bands; tileTop += kBandsPerTile) {
        const int tileBottom = std::min(tileTop + kBandsPerTile, m_bands);
        Rect run;
        for (int column = 0; column < m_columns; ++column) {
            bool cellChanged = false;
            for (int band = tileTop; band < tileBottom; ++band)
                cellChanged |= (Cell(column, band) & kChanged) != 0;
            if (cellChanged) {
                // Changed tiles side by side grow into one run, clipped to the screen because the
                // last column and band may stick out. Changed tiles in columns 2 and 3 but not 4
                // give one rectangle two cells wide.
                run = run.UnionRect(Rect{column * kCellColumns, tileTop * kPitchRows,
                                         (column + 1) * kCellColumns, tileBottom * kPitchRows}
                                        .Intersect(kept.Bounds()));
            } else if (!run.IsEmpty()) {
                changed.push_back(run);
                run = Rect();
            }
        }
        if (!run.IsEmpty())
            changed.push_back(run);
    }
    // This can still be empty after cells were read: a full check may find nothing, or the screen
    // may have changed back since it was sampled.
    return changed.empty() ? Result::kUnchanged : Result::kChanged;
}

}  // namespace morvu

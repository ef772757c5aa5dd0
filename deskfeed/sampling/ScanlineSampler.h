#pragma once
// Finds what changed on the screen without reading all of it. Each poll
// samples one row per band of kPitchRows rows, the row within the band
// moving from poll to poll so that every row is sampled once in kPitchRows
// polls; only the cells (kPitchRows x kCellColumns) whose sample row
// changed are read, neighbouring ones merged into one read. Neighbouring
// bands move their rows in opposite directions, so that every poll finds
// pairs of sample rows at most kJoinedRows apart and reads each pair in
// one go: a read costs mostly its round trip, hardly its rows. A cell whose
// changed pixels reach its edge pulls in the cell beyond it, so a change
// taller or wider than what the samples saw is read whole in the same poll.
// Every kFullCheckPolls polls the whole screen is read and compared.

#include <cstdint>
#include <vector>

#include "deskfeed/sampling/IScreenReader.h"
#include "remote/encode/ScreenFrame.h"

namespace morvu {

class ScanlineSampler {
public:
    static constexpr int kPitchRows = 32;
    static constexpr int kCellColumns = 64;
    static constexpr int kFullCheckPolls = 8 * kPitchRows;
    // The most rows one read of two bands' sample rows spans.
    static constexpr int kJoinedRows = kPitchRows;

    enum class Result { kFailed, kUnchanged, kChanged };

    // The row sampled in band `band` (rows from band * kPitchRows) of a
    // screen `height` rows high on poll `poll`.
    static int SampleRow(int band, std::uint64_t poll, int height);

    // The reads that take in poll `poll`'s sample rows, put in `reads`:
    // consecutive bands' rows at most kJoinedRows apart share one, each
    // band is in one.
    static void SampleReads(std::uint64_t poll, int width, int height, std::vector<Rect>& reads);

    // The areas to read for the marked cells (`marked` holds `columns` x
    // `bands` flags, a band's cells together): each band's marked cells as
    // one span, and spans of consecutive bands that overlap joined into one
    // rectangle. Clipped to `width` x `height`.
    static std::vector<Rect> MergeCells(const std::vector<std::uint8_t>& marked, int columns, int bands,
                                        int width, int height);

    // Reads the whole `width` x `height` screen into `into`.
    static bool ReadAll(IScreenReader& screen, int width, int height, ScreenFrame& into);

    // Looks at the screen once against `kept`, the last picture. On
    // kChanged, `into` holds `kept` with the changed cells read anew and
    // `changed` the encoder's tiles (kChangeTileSide square) that hold
    // them, neighbours in a row joined; otherwise `into` means nothing and
    // `changed` is empty. `into` may be an earlier picture of the same
    // size that differs from `kept` only within `stale`: then only those
    // areas are copied from `kept` (null: all of it is).
    Result Poll(IScreenReader& screen, const ScreenFrame& kept, ScreenFrame& into,
                const std::vector<Rect>* stale, std::vector<Rect>& changed);

private:
    enum CellFlag : std::uint8_t { kMarked = 1, kRead = 2, kChanged = 4 };

    static void CatchUp(const ScreenFrame& kept, ScreenFrame& into, const std::vector<Rect>* stale);
    bool Sample(IScreenReader& screen, const ScreenFrame& kept, std::uint64_t poll);
    bool ReadMarked(IScreenReader& screen, const ScreenFrame& kept, ScreenFrame& into);
    void CompareCell(const std::uint32_t* pixels, int stride, const Rect& area, int column, int band,
                     const ScreenFrame& kept, ScreenFrame& into);
    std::uint8_t& Cell(int column, int band)
    {
        return m_cells[static_cast<std::size_t>(band) * m_columns + column];
    }

    std::uint64_t m_poll = 0;
    int m_columns = 0;
    int m_bands = 0;
    std::vector<std::uint8_t> m_cells;
    std::vector<std::uint8_t> m_toRead;
    std::vector<Rect> m_sampleReads;  // kept: a poll allocates nothing
};

}  // namespace morvu

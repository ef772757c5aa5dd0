#pragma once

#include <cstddef>
#include <cstdint>

class InflateStreamBuf;

// How many pages, elements and stroke records one read of a board may
// create, and how many bytes its decoded pictures may hold. The readers of
// those records take from it before each one takes room, so a file of many
// small records, or of small pictures that state large sizes, cannot cost
// far more memory than its bytes. Their writers take the same, so that a
// board is measured before a save against what a read will allow.
// Exhausting it throws CApException 26005.
class ReadBudget {
public:
    ReadBudget(uint64_t maxPages, uint64_t maxElements, uint64_t maxStrokes, uint64_t maxPictureBytes);

    // The page count the file declares, taken before the first page.
    void TakePages(uint64_t count)
    {
        if (count > m_pagesLeft)
            ThrowPagesExhausted();
        m_pagesLeft -= count;
    }

    void TakeElement()
    {
        if (m_elementsLeft == 0)
            ThrowElementsExhausted();
        --m_elementsLeft;
    }
    void TakeStroke() { TakeStrokes(1); }
    // A count the file declares, taken before its records are read so that
    // their storage is sized once.
    void TakeStrokes(uint64_t count)
    {
        if (count > m_strokesLeft)
            ThrowStrokesExhausted();
        m_strokesLeft -= count;
    }
    // The board's decompressed bytes: what is left of them bounds the room
    // a declared count may take ahead of its records.
    void SetSource(const InflateStreamBuf* source) { m_source = source; }
    // `declared`, or fewer: as many records of at least `recordBytes` each
    // as the rest of the board can hold.
    uint64_t RecordsThatFit(uint64_t declared, size_t recordBytes) const;

    // The pixels of a picture, taken before it is decoded.
    void TakePictureBytes(uint64_t sizeBytes)
    {
        if (sizeBytes > m_pictureBytesLeft)
            ThrowPictureBytesExhausted();
        m_pictureBytesLeft -= sizeBytes;
    }

private:
    [[noreturn]] static void ThrowPagesExhausted();
    [[noreturn]] static void ThrowElementsExhausted();
    [[noreturn]] static void ThrowStrokesExhausted();
    [[noreturn]] static void ThrowPictureBytesExhausted();

    uint64_t m_pagesLeft;
    uint64_t m_elementsLeft;
    uint64_t m_strokesLeft;
    uint64_t m_pictureBytesLeft;
    const InflateStreamBuf* m_source = nullptr;
};

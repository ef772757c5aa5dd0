/*
 * Bounds declared record counts by the bytes that can still arrive, and raises the error for each
 * exhausted limit. The four limits share one error code and differ only in the message.
 */
#include "board/stream/ReadBudget.h"

#include <algorithm>

#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "board/stream/InflateStreamBuf.h"

ReadBudget::ReadBudget(uint64_t maxPages, uint64_t maxElements, uint64_t maxStrokes, uint64_t maxPictureBytes)
    : m_pagesLeft(maxPages),
      m_elementsLeft(maxElements),
      m_strokesLeft(maxStrokes),
      m_pictureBytesLeft(maxPictureBytes)
{}

uint64_t ReadBudget::RecordsThatFit(uint64_t declared, size_t recordBytes) const
{
    if (m_source == nullptr || recordBytes == 0)
        return declared;
    // With 90 bytes ahead and records of at least 20 bytes, a declared 1000 becomes 4. An
    // unmeasured source reports UINT64_MAX, so the count is hardly bounded then.
    return std::min<uint64_t>(declared, m_source->MaxBytesAhead() / recordBytes);
}

void ReadBudget::ThrowPagesExhausted()
{
    throw CApException(kErrInvalidBoardFile, "the board holds more pages than can be opened");
}

void ReadBudget::ThrowElementsExhausted()
{
    throw CApException(kErrInvalidBoardFile, "the board holds more elements than can be opened");
}

void ReadBudget::ThrowStrokesExhausted()
{
    throw CApException(kErrInvalidBoardFile, "the board holds more stroke records than can be opened");
}

void ReadBudget::ThrowPictureBytesExhausted()
{
    throw CApException(kErrInvalidBoardFile, "the board holds more picture data than can be opened");
}

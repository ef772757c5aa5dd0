#include "board/stream/ReadBudget.h"

#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

ReadBudget::ReadBudget(uint64_t maxElements, uint64_t maxStrokes)
    : m_elementsLeft(maxElements), m_strokesLeft(maxStrokes)
{}

void ReadBudget::TakeElement()
{
    if (m_elementsLeft == 0)
        throw CApException(kErrInvalidBoardFile, "the board holds more elements than can be opened");
    --m_elementsLeft;
}

void ReadBudget::TakeStroke()
{
    if (m_strokesLeft == 0)
        throw CApException(kErrInvalidBoardFile, "the board holds more stroke records than can be opened");
    --m_strokesLeft;
}

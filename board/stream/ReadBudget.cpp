#include "board/stream/ReadBudget.h"

#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

ReadBudget::ReadBudget(uint64_t maxElements, uint64_t maxStrokes)
    : m_elementsLeft(maxElements), m_strokesLeft(maxStrokes)
{}

void ReadBudget::ThrowElementsExhausted()
{
    throw CApException(kErrInvalidBoardFile, "the board holds more elements than can be opened");
}

void ReadBudget::ThrowStrokesExhausted()
{
    throw CApException(kErrInvalidBoardFile, "the board holds more stroke records than can be opened");
}

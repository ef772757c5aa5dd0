/*
 * Picks the shown error code: BoardFile replaces kErrIncorrectType, other codes pass unchanged.
 */
#include "app/maindlg/CommandGuard.h"

#include "board/stream/ApErrorCodes.h"

int32_t ShownErrorCode(const CApException& failure, GuardCodes codes)
{
    if (codes == GuardCodes::BoardFile && failure.code == kErrIncorrectType)
        return kErrInvalidBoardFileFormat;
    return failure.code;
}

/*
 * Turns a captured exception into the one type the commands display by rethrowing it and letting
 * the first matching handler choose the code and text.
 */
#include "recorder/controller/RecordingFailure.h"

#include "board/stream/ApErrorCodes.h"
#include "recorder/EncException.h"
#include "remote/rfb/CAvException.h"

CApException ToApException(std::exception_ptr failure)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered before the try
    // block.
    if (!failure)
        return CApException(kErrSystemInternal, "General failure");
    try {
        std::rethrow_exception(failure);
    } catch (const CApException& e) {
        return e;
    } catch (const morvu::CEncException& e) {
        return CApException(e.code, e.text);
    } catch (const morvu::CAvException& e) {
        return CApException(e.GetCode(), e.GetText());
    } catch (const std::exception& e) {
        return CApException(kErrSystemInternal, e.what());
    } catch (...) {
        return CApException(kErrSystemInternal, "General failure");
    }
}

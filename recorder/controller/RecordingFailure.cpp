#include "recorder/controller/RecordingFailure.h"

#include "recorder/EncException.h"
#include "remote/rfb/CAvException.h"

namespace {

constexpr int kGeneralFailure = 26000;

}  // namespace

CApException ToApException(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CApException& e) {
        return e;
    } catch (const morvu::CEncException& e) {
        return CApException(e.code, e.text);
    } catch (const morvu::CAvException& e) {
        return CApException(e.GetCode(), e.GetText());
    } catch (const std::exception& e) {
        return CApException(kGeneralFailure, e.what());
    } catch (...) {
        return CApException(kGeneralFailure, "General failure");
    }
}

// Plays a second server process that holds the printer token, or another
// process that holds the print lock:
//   PrintTokenHolder <token name> <port count> <held event> <release event>
//   PrintTokenHolder lock <lock name> <held event> <release event>
// Takes one count (or the lock), sets the held event, gives it back once the
// release event is set (at most a minute later). Exits 0, or 2 when the
// token or lock could not be taken.
#include <windows.h>

#include <cwchar>

#include "convserver/convert/CPrinterToken.h"
#include "convserver/convert/PrintNamedObjects.h"

namespace {

int HoldUntilReleased(const wchar_t* heldName, const wchar_t* releaseName)
{
    HANDLE heldEvent = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, heldName);
    HANDLE releaseEvent = ::OpenEventW(SYNCHRONIZE, FALSE, releaseName);
    if (!heldEvent || !releaseEvent)
        return 2;
    ::SetEvent(heldEvent);
    ::WaitForSingleObject(releaseEvent, 60000);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 2;
    if (std::wcscmp(argv[1], L"lock") == 0) {
        // Made as a server of this user makes it, and taken.
        const tamo::convserver::NamedObject lock = tamo::convserver::CreatePrintMutex(argv[2]);
        if (!lock.handle || ::WaitForSingleObject(lock.handle, 0) != WAIT_OBJECT_0)
            return 2;
        return HoldUntilReleased(argv[3], argv[4]);
    }
    tamo::convserver::CPrinterToken token(argv[1], static_cast<int>(std::wcstol(argv[2], nullptr, 10)));
    auto held = token.Acquire(10000);
    if (!held)
        return 2;
    return HoldUntilReleased(argv[3], argv[4]);
}

// Plays a second server process that holds the printer token:
//   PrintTokenHolder <token name> <port count> <held event> <release event>
// Takes one count, sets the held event, gives the count back once the
// release event is set (at most a minute later). Exits 0, or 2 when the
// token could not be taken.
#include <windows.h>

#include <cwchar>

#include "convserver/convert/CPrinterToken.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 2;
    tamo::convserver::CPrinterToken token(argv[1], static_cast<int>(std::wcstol(argv[2], nullptr, 10)));
    auto held = token.Acquire(10000);
    HANDLE heldEvent = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE releaseEvent = ::OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
    if (!held || !heldEvent || !releaseEvent)
        return 2;
    ::SetEvent(heldEvent);
    ::WaitForSingleObject(releaseEvent, 60000);
    return 0;
}

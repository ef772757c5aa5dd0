/*
 * Runs the calling thread's message queue while a test waits on a condition, and reads back drawn
 * pixels.
 */
#include "UiTestSupport.h"

namespace tamo::uitest {

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = ::GetTickCount();
    while (!done()) {
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps to zero.
        if (::GetTickCount() - start > timeoutMs)
            return done();
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void PumpPending()
{
    // The condition never holds, so messages arriving during these 50 ms are dispatched too.
    PumpUntil([] { return false; }, 50);
}

COLORREF ClientPixel(HWND window, int x, int y)
{
    HDC dc = ::GetDC(window);
    const COLORREF colour = ::GetPixel(dc, x, y);
    ::ReleaseDC(window, dc);
    return colour;
}

}  // namespace tamo::uitest

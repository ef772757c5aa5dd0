/*
 * Maps the two priorities to Win32 levels for the calling thread and plays the bell as a named
 * sound, falling back to a tone.
 */
#include "remote/rfb/UpdateThreadPlatform.h"

#include <windows.h>
#include <mmsystem.h>

namespace morvu {

void SetCurrentUpdateThreadPriority(UpdateThreadPriority priority)
{
    ::SetThreadPriority(::GetCurrentThread(), priority == UpdateThreadPriority::BelowNormal
                                                  ? THREAD_PRIORITY_BELOW_NORMAL
                                                  : THREAD_PRIORITY_HIGHEST);
}

void PlayServerBell()
{
    constexpr DWORD kBeepHz = 440;
    constexpr DWORD kBeepMs = 125;
    // SND_ASYNC returns without waiting for the sound; the fallback Beep holds the caller for its
    // 125 ms.
    if (!::PlaySoundA("VNCViewerBell", nullptr, SND_ALIAS | SND_APPLICATION | SND_NODEFAULT | SND_ASYNC))
        ::Beep(kBeepHz, kBeepMs);
}

}  // namespace morvu

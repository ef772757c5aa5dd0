// The screen-capture server module "deskfeed.mod": serves the screen to the
// program's recorder as a remote framebuffer server on 127.0.0.1, at a port
// it publishes in the session's notice (ScreenServerNotice.h). Runs
// without a window, one instance at a time (its instance mutex); started
// with "-kill" it ends the running instance and then itself.
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "recorder/screen/ScreenServerPassword.h"
#include "recorder/screen/UserDataFolder.h"
#include "deskfeed/ScreenServer.h"
#include "remote/net/EWSocketStub.h"
#include "remote/server/ScreenServerLauncher.h"
#include "remote/server/ScreenServerNotice.h"

namespace {

enum ExitCode : int {
    kExitDone = 0,
    kExitNoMutex = 1,
    kExitNoPort = 2,
    kExitNoNotice = 3,
};

bool AskedToKill(const char* commandLine)
{
    // The arguments as the launcher writes them; anything else starts a server.
    const char* found = std::strstr(commandLine, morvu::kScreenServerKillArgument);
    return found && (found == commandLine || found[-1] == ' ');
}

int Kill()
{
    HANDLE kill = OpenEventA(EVENT_MODIFY_STATE, FALSE, morvu::kScreenServerKillEvent);
    if (kill) {
        SetEvent(kill);
        CloseHandle(kill);
    }
    return kExitDone;
}

int Serve()
{
    HANDLE mutex = CreateMutexA(nullptr, TRUE, morvu::kScreenServerMutex);
    if (!mutex)
        return kExitNoMutex;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return kExitDone;  // one instance at a time
    }
    // Manual reset: every waiter sees it, and a "-kill" that comes early still counts.
    HANDLE kill = CreateEventA(nullptr, TRUE, FALSE, morvu::kScreenServerKillEvent);
    // An event still signalled from before we held the mutex was meant for
    // the instance that just ended, not for us.
    if (kill && GetLastError() == ERROR_ALREADY_EXISTS)
        ResetEvent(kill);

    int result = kExitDone;
    {
        const EWSocketStub winsock;
        morvu::ScreenServer server(LoadScreenServerPassword(UserDataFolder()));
        // A port of the system's choosing: a fixed one may be held by another
        // session's server or by anyone else. The session's notice tells our
        // own program where we are; one made by someone else first stops us.
        morvu::ScreenServerNotice notice;
        if (!kill || !server.Start(0)) {
            result = kExitNoPort;
        } else if (!(notice = morvu::ScreenServerNotice::Publish(server.Port())).Valid()) {
            result = kExitNoNotice;
        } else {
            server.TakeChallengesFrom(&notice);
            // Tells the program that started us that a connect now succeeds.
            HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, morvu::kScreenServerReadyEvent);
            if (ready)
                SetEvent(ready);
            WaitForSingleObject(kill, INFINITE);
            if (ready) {
                ResetEvent(ready);
                CloseHandle(ready);
            }
        }
        if (!server.Stop()) {
            // A viewer's thread is stuck in the system: end without it.
            ReleaseMutex(mutex);
            CloseHandle(mutex);
            ExitProcess(static_cast<UINT>(result));
        }
    }
    if (kill)
        CloseHandle(kill);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return result;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    return AskedToKill(commandLine) ? Kill() : Serve();
}

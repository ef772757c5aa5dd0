#pragma once
// Starts and stops the screen-capture server module "deskfeed.mod", the
// remote framebuffer server that recordings take the screen from. The module
// holds the mutex "WinVNC_Win32_Instance_Mutex" while it runs and ends when
// started again with "-kill".
#include <string>

namespace morvu {

inline constexpr char kScreenServerFile[] = "deskfeed.mod";
inline constexpr char kScreenServerMutex[] = "WinVNC_Win32_Instance_Mutex";
// "-kill" sets this event; the running module ends when it is set.
inline constexpr char kScreenServerKillEvent[] = "TamoDeskfeedKill";
inline constexpr char kScreenServerKillArgument[] = "-kill";
// The module sets this event once it listens and resets it as it stops.
inline constexpr char kScreenServerReadyEvent[] = "TamoDeskfeedReady";
// How long StopScreenServer waits for the module to end; it may never end.
inline constexpr unsigned kScreenServerStopWaitMs = 10000;
inline constexpr unsigned kScreenServerPollMs = 200;
// How long a start waits for the new module to listen: a process start and
// a socket's bind take seconds on a machine whose cores are all busy.
inline constexpr unsigned kScreenServerListenWaitMs = 30000;
// The longest a background start (stop the old module, start ours, wait
// until it listens) can take; whoever connects meanwhile waits that long.
inline constexpr unsigned kScreenServerStartWaitMs = kScreenServerStopWaitMs + kScreenServerListenWaitMs;

// The module's full path: beside the running program.
std::string ScreenServerPath();

}  // namespace morvu

// Starts the module hidden and detached, by its full path (never through the
// search path, where a planted file of that name could run); keeps no handle.
// True when the process was created; a failure is not reported otherwise.
bool StartScreenServer();
bool StartScreenServer(const std::string& modulePath);

// The program's own start of the module in the background, once its window
// shows: ends a module left by an earlier run, starts ours and waits, at most
// kScreenServerListenWaitMs, until it listens (or has ended). Between
// BeginScreenServerStart (called before the background work is handed out)
// and its end, ScreenServerStartDone() is unsignalled: whoever connects to
// the module waits on it rather than be refused by a module still starting.
// Without a start under way the event is signalled and costs no wait.
void BeginScreenServerStart();
void RunScreenServerStart();
// A manual-reset event owned by the process; never closed by the caller.
void* ScreenServerStartDone();

// Ends a running module: does nothing when its instance mutex does not
// exist; else sets the module's kill event (or, for a module without one,
// starts "<module> -kill" the same way and waits for it) and waits, polling
// the mutex, until the module has ended, at most `waitMs`. True when no
// instance is left, or when the mutex's name belongs to an object of another
// kind (then no module can be running under it).
bool StopScreenServer();
bool StopScreenServer(const std::string& modulePath, unsigned waitMs);

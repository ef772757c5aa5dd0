#pragma once
// Tests that start the screen-capture server run side by side with other
// tests that start one too: before starting, they wait until no instance is
// running in this prefix. The server listens on a port of the system's
// choosing, so no port is waited for; other runs and programs on the machine
// never share it.

namespace tamo::test {

// True once no mutex of that name exists; false after `timeoutMs`.
bool WaitForServerSlot(const char* mutexName, unsigned timeoutMs);

// The port that this session's screen server published, once it has; 0
// after `timeoutMs` or when `process` (when given) ended first.
int WaitForScreenServerPort(unsigned timeoutMs, void* process = nullptr);

// Long enough for another test's whole server session to end.
constexpr unsigned kServerSlotWaitMs = 120000;

}  // namespace tamo::test

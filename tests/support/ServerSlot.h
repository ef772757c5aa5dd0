#pragma once
// Tests that start the screen-capture server run side by side with other
// tests, and other builds' tests on the same machine, that start one too:
// before starting, they wait until no instance is running in this prefix
// and nothing holds the loopback port.

namespace tamo::test {

// True once no mutex of that name exists and the port can be bound on
// 127.0.0.1 as the server binds it; false after `timeoutMs`.
bool WaitForServerSlot(const char* mutexName, int port, unsigned timeoutMs);

// Long enough for another test's whole server session to end.
constexpr unsigned kServerSlotWaitMs = 120000;

}  // namespace tamo::test

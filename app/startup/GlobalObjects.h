#pragma once
// The program's process-wide objects. Each is built on first use through its
// accessor; the start-up unit (GlobalObjects.cpp) touches them in a fixed
// order before WinMain, because C++ does not order statics across files.
// They are destroyed in reverse order of construction after WinMain returns.
class CAppSettings;

// The settings: empty until WinMain loads them; never written at exit.
CAppSettings& Settings();

// One step of the start-up construction.
struct GlobalObjectStep {
    const char* name;
    void (*construct)();
};

// Runs every step in order. A step that throws is reported to the debugger
// output and skipped: nothing raised while building a global may end the
// process before WinMain (its object is built again on its next use).
// Returns the number of steps that failed.
int ConstructGlobalObjects(const GlobalObjectStep* steps, int count);

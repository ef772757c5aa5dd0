#pragma once
// Drives the program's windows from another process, for end-to-end tests:
// start a program (optionally as its debugger, to read its debug output),
// find its windows, send commands and keys, read control state and message
// boxes, press buttons, fill file dialogs, save a window as PNG and report
// the exit code.
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tamo::driver {

enum class DebugOutput { Ignore, Capture };

struct LaunchOptions {
    std::wstring program;    // full path
    std::wstring arguments;  // appended after the quoted program path
    std::wstring folder;     // current folder; empty: the caller's
    // Variables set (or, with an empty value, removed) in a copy of the
    // caller's environment.
    std::vector<std::pair<std::wstring, std::wstring>> environment;
    DebugOutput debugOutput = DebugOutput::Ignore;
};

// A started process. Destroying it ends the process when it still runs.
class Process {
public:
    // Null when the process cannot be started.
    static std::unique_ptr<Process> Start(const LaunchOptions& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    DWORD Id() const { return m_id; }
    // True and the exit code once the process has ended within `timeoutMs`.
    bool WaitForExit(DWORD timeoutMs, DWORD& exitCode);
    // Ends the process from outside and takes the desktop toolbars it left
    // registered off the shell's list.
    void Terminate();
    // Ends the process as a crash would: what it left behind stays.
    void Crash();

    // The debug output so far, one entry per OutputDebugString call
    // (DebugOutput::Capture only).
    std::vector<std::string> DebugLines() const;
    // Waits until a debug line contains `text`.
    bool WaitForDebugLine(const std::string& text, DWORD timeoutMs) const;

private:
    Process() = default;
    void DebugLoop(const LaunchOptions& options);

    HANDLE m_process = nullptr;
    DWORD m_id = 0;
    std::thread m_debugger;
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
    bool m_exited = false;
    DWORD m_exitCode = 0;
};

// Exit code of a process that another program started, once it ends.
bool WaitForProcessExit(DWORD processId, DWORD timeoutMs, DWORD& exitCode);

// True once no process of that program file name runs, waiting up to
// `timeoutMs`: a COM server lives on a few seconds after its last object.
bool WaitUntilNoProcessNamed(const wchar_t* fileName, DWORD timeoutMs);

// Ends every process of that program file name at once, and waits up to
// `timeoutMs` for them to be gone.
void TerminateProcessesNamed(const wchar_t* fileName, DWORD timeoutMs);

// The first visible top-level window of `processId` (0: any process) whose
// class and title match (empty: any), waiting up to `timeoutMs`.
HWND FindTopWindow(DWORD processId, const std::wstring& className, const std::wstring& title,
                   DWORD timeoutMs);

struct MessageBoxText {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
};
// A message box of `processId` (0: any), waiting up to `timeoutMs`.
bool FindMessageBox(DWORD processId, DWORD timeoutMs, MessageBoxText& box);

struct ControlState {
    bool exists = false;
    bool visible = false;
    bool enabled = false;
    bool checked = false;
    std::wstring text;
    RECT screenRect = {};
};
ControlState ReadControl(HWND dialog, int controlId);

// WM_COMMAND as a menu or accelerator would send it (posted: the receiver
// may open modal windows).
void PostCommand(HWND window, UINT commandId);
// A button click as the button itself reports it.
void PressButton(HWND dialog, int controlId);
// A key press posted to `window` (down, then up).
void PostKey(HWND window, UINT virtualKey);
// A key chord typed through the system input, `window` brought to the
// foreground first: modifiers down, key, all up in reverse.
bool TypeChord(HWND window, const std::vector<WORD>& virtualKeys);
// Types `path` into an open-file or save-file dialog and confirms it.
bool FillFileDialog(HWND dialog, const std::wstring& path);
// The window's client area as PNG.
bool SaveWindowPng(HWND window, const std::wstring& path);

std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);

}  // namespace tamo::driver

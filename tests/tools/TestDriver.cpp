/*
 * Launches programs and operates their windows from outside. Process::Start either creates the
 * program directly or leaves that to a thread acting as its debugger; this thread records debug
 * lines and the exit under m_lock, while the caller's thread polls for them. The free functions
 * find windows by enumeration, then read them or send them messages. Waits by polling test their
 * condition before the clock, so a timeout of 0 still gives one real answer. Destroying a Process
 * kills the program first, which is what lets the debugger thread finish.
 */
#include "tests/tools/TestDriver.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/support/TestOutput.h"

namespace tamo::driver {

namespace {

constexpr DWORD kPollMs = 50;
constexpr SIZE_T kMaxDebugStringBytes = 64 * 1024;

// Changes this process's own environment and returns a snapshot of the result. The changes stay in
// force, so ChildEnvironment calls this a second time with the old values. An empty value removes
// the variable.
std::vector<wchar_t> EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& changes)
{
    for (const auto& [name, value] : changes)
        SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
    std::vector<wchar_t> block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        wchar_t* end = strings;
        // The block is a run of terminated strings closed by an empty one. For "A=1\0B=2\0\0" the
        // pointer moves to 4, then 8, and stops at the last null, which end + 1 includes in the
        // copy.
        while (*end)
            end += wcslen(end) + 1;
        block.assign(strings, end + 1);
        FreeEnvironmentStringsW(strings);
    }
    return block;
}

// What CollectProcessWindow looks for and where it gathers its results.
struct ProcessWindows {
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<ProcessWindows*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId)
        search->windows.push_back(window);
    // TRUE keeps the enumeration going, so hidden windows and later matches are collected too.
    return TRUE;
}

// A copy of this process's environment with `changes` applied; this
// process's own environment is left as it was.
std::vector<wchar_t> ChildEnvironment(const std::vector<std::pair<std::wstring, std::wstring>>& changes)
{
    constexpr DWORD kValueChars = 32767;
    std::vector<std::pair<std::wstring, std::wstring>> restore;
    std::vector<wchar_t> old(kValueChars);
    for (const auto& change : changes) {
        const DWORD length = GetEnvironmentVariableW(change.first.c_str(), old.data(), kValueChars);
        // A variable that was not set is recorded as empty, which EnvironmentBlock turns into a
        // removal. All old values are read before any change is made, so a name listed twice is
        // still restored correctly.
        restore.emplace_back(change.first,
                             length && length < kValueChars ? std::wstring(old.data(), length) : L"");
    }
    std::vector<wchar_t> block = EnvironmentBlock(changes);
    EnvironmentBlock(restore);
    return block;
}

// Runs `check` until it answers true or the time is up.
template <typename Check>
bool Poll(DWORD timeoutMs, Check check)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        // Checking before the clock means that a condition met during the last sleep still counts.
        if (check())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(kPollMs);
    }
}

std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    const SIZE_T units = info.nDebugStringLength;
    if (units == 0)
        return std::string();
    // The length is taken in characters, so 10 Unicode units are read as 20 bytes. The limit
    // applies to bytes: at most 32768 wide characters get through.
    const SIZE_T bytes = units * (info.fUnicode ? 2 : 1);
    if (bytes > kMaxDebugStringBytes)
        return "(debug string too long)";
    std::vector<char> buffer(bytes);
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, info.lpDebugStringData, buffer.data(), bytes, &read))
        return std::string();
    if (info.fUnicode) {
        std::wstring wide(reinterpret_cast<const wchar_t*>(buffer.data()), read / 2);
        // With length -1 the conversion stops at the first null, and the size it returns counts
        // the terminator, hence size - 1 for the string.
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? size - 1 : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
        return text;
    }
    std::string text(buffer.data(), read);
    // Cuts at the first null; without one, find gives npos and the whole text is kept.
    return text.substr(0, text.find('\0'));
}

// Says why a program did not start, in the test's output: the caller sees
// only that it did not.
void ReportFailedStart(const LaunchOptions& options)
{
    // Has to be read before any other call can replace it, so this function must directly follow
    // the failed CreateProcessW.
    const DWORD error = GetLastError();
    std::fprintf(stderr, "%ls could not be started: error %lu\n", options.program.c_str(), error);
}

}  // namespace

std::unique_ptr<Process> Process::Start(const LaunchOptions& options)
{
    std::unique_ptr<Process> process(new Process);
    if (options.debugOutput == DebugOutput::Ignore) {
        // The quotes keep a program path with spaces as one argument. The string must be writable,
        // because CreateProcessW may modify it.
        std::wstring commandLine = L"\"" + options.program + L"\" " + options.arguments;
        std::vector<wchar_t> environment = ChildEnvironment(options.environment);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (!CreateProcessW(options.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                            CREATE_UNICODE_ENVIRONMENT, environment.data(),
                            options.folder.empty() ? nullptr : options.folder.c_str(), &startup, &info)) {
            ReportFailedStart(options);
            return nullptr;
        }
        // Only the process handle is needed; closing the thread handle does not stop the thread.
        CloseHandle(info.hThread);
        process->m_process = info.hProcess;
        process->m_id = info.dwProcessId;
        return process;
    }
    // A debugger's events go to the thread that started the process, so one
    // thread starts it and serves its events until it ends.
    Process* raw = process.get();
    // The thread gets its own copy of the options, since the caller's may be gone while it still
    // runs. The raw pointer stays valid because the destructor joins the thread.
    raw->m_debugger = std::thread([raw, options] { raw->DebugLoop(options); });
    // Either outcome ends the wait: DebugLoop sets m_process after a launch and m_exited after a
    // failed one.
    Poll(10000, [&] {
        std::lock_guard<std::mutex> guard(raw->m_lock);
        return raw->m_process != nullptr || raw->m_exited;
    });
    // Declared after `process`, so on the null return the lock is released before the destructor
    // joins a thread that may need it.
    std::lock_guard<std::mutex> guard(raw->m_lock);
    if (!raw->m_process)
        return nullptr;
    return process;
}

void Process::DebugLoop(const LaunchOptions& options)
{
    std::wstring commandLine = L"\"" + options.program + L"\" " + options.arguments;
    std::vector<wchar_t> environment = ChildEnvironment(options.environment);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // DEBUG_ONLY_THIS_PROCESS keeps programs started by this one out of the event loop.
    if (!CreateProcessW(options.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT | DEBUG_ONLY_THIS_PROCESS, environment.data(),
                        options.folder.empty() ? nullptr : options.folder.c_str(), &startup, &info)) {
        ReportFailedStart(options);
        std::lock_guard<std::mutex> guard(m_lock);
        // Set while m_process is still null, this tells Start that the launch failed.
        m_exited = true;
        return;
    }
    CloseHandle(info.hThread);
    HANDLE own = nullptr;
    // The object gets a handle of its own: this loop closes info.hProcess when it ends, while
    // m_process must still serve waits and exit code queries until the destructor.
    DuplicateHandle(GetCurrentProcess(), info.hProcess, GetCurrentProcess(), &own, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_process = own;
        m_id = info.dwProcessId;
    }
    void* imageBase = nullptr;
    for (;;) {
        DEBUG_EVENT event = {};
        // The program stands still from each event until ContinueDebugEvent, so every case has to
        // reach that call below.
        if (!WaitForDebugEvent(&event, INFINITE))
            break;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case OUTPUT_DEBUG_STRING_EVENT: {
                std::string line = ReadDebugString(info.hProcess, event.u.DebugString);
                std::lock_guard<std::mutex> guard(m_lock);
                m_lines.push_back(std::move(line));
                break;
            }
            case CREATE_PROCESS_DEBUG_EVENT:
                // The debugger owns the file handle that comes with this event and with each DLL
                // load; left open, they would pile up and keep the files in use.
                if (event.u.CreateProcessInfo.hFile)
                    CloseHandle(event.u.CreateProcessInfo.hFile);
                imageBase = event.u.CreateProcessInfo.lpBaseOfImage;
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile)
                    CloseHandle(event.u.LoadDll.hFile);
                break;
            case EXCEPTION_DEBUG_EVENT: {
                const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
                // The system raises a breakpoint when a debugged program starts, and that is
                // simply continued. Other exceptions go back to the program's own handlers; if
                // none takes one, it arrives a second time with dwFirstChance 0.
                if (record.ExceptionCode != EXCEPTION_BREAKPOINT)
                    status = DBG_EXCEPTION_NOT_HANDLED;
                // The exception that ends the program, where it happened:
                // the address less the image base is what addr2line wants
                // added to the executable's preferred base.
                if (!event.u.Exception.dwFirstChance) {
                    char line[160];
                    std::snprintf(line, sizeof line,
                                  "Unhandled exception %08lx at %p, image at %p, thread %lu\n",
                                  record.ExceptionCode, record.ExceptionAddress, imageBase, event.dwThreadId);
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_lines.push_back(line);
                }
                break;
            }
            default:
                break;
        }
        const bool ended = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        // Recorded before the event is continued, because the process cannot finish exiting until
        // then. A waiter on the handle therefore finds m_exited already set.
        if (ended) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_exited = true;
            m_exitCode = event.u.ExitProcess.dwExitCode;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (ended)
            break;
    }
    CloseHandle(info.hProcess);
}

// The order matters: ending the program delivers the exit event that lets DebugLoop return, only
// then can the join finish, and the handle is closed last because Terminate uses it.
Process::~Process()
{
    Terminate();
    if (m_debugger.joinable())
        m_debugger.join();
    if (m_process)
        CloseHandle(m_process);
}

void Process::Terminate()
{
    // A zero wait that times out means the process still runs; one that has already ended is left
    // alone.
    if (!m_process || WaitForSingleObject(m_process, 0) != WAIT_TIMEOUT)
        return;
    // A desktop toolbar of a killed program stays registered with the shell
    // and keeps its screen edge reserved for every later test: its windows
    // are taken off the shell's list once they are gone (removing a window
    // that was never registered does nothing).
    ProcessWindows found{m_id, {}};
    // The windows must be collected while the process lives, since they cannot be enumerated
    // afterwards.
    EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&found));
    // Crash also waits for the end, so the windows are normally gone before they are taken off the
    // list.
    Crash();
    for (HWND window : found.windows) {
        APPBARDATA data = {};
        data.cbSize = sizeof data;
        data.hWnd = window;
        SHAppBarMessage(ABM_REMOVE, &data);
    }
}

void Process::Crash()
{
    DWORD code;
    if (m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process, 255);
        // TerminateProcess returns before the process has ended, so the end is awaited here; the
        // code itself is discarded.
        WaitForExit(10000, code);
    }
}

// Works the same with or without the debugger thread, as the code is read from the process handle.
// On a timeout `exitCode` is left untouched.
bool Process::WaitForExit(DWORD timeoutMs, DWORD& exitCode)
{
    if (!m_process)
        return false;
    if (WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0)
        return false;
    if (m_debugger.joinable()) {
        // The debugger thread sees the exit code first.
        Poll(5000, [&] {
            // The exit event is the last one, so once m_exited is seen, all debug lines are in
            // m_lines too.
            std::lock_guard<std::mutex> guard(m_lock);
            return m_exited;
        });
    }
    return GetExitCodeProcess(m_process, &exitCode) != FALSE;
}

std::vector<std::string> Process::DebugLines() const
{
    // Hands out a copy made under the lock, because the debugger thread may still be appending.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

bool Process::WaitForDebugLine(const std::string& text, DWORD timeoutMs) const
{
    // Each check searches from the first line, so text that arrived before the call counts as
    // well, and a repeated message is matched by its earliest copy. The text must lie within one
    // entry. The lock is free during the sleeps, so that new lines can come in.
    return Poll(timeoutMs, [&] {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const std::string& line : m_lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    });
}

namespace {

// The ids of the running processes of that program file name.
std::vector<DWORD> ProcessesNamed(const wchar_t* fileName)
{
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, fileName) == 0)
            ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return ids;
}

}  // namespace

bool WaitUntilNoProcessNamed(const wchar_t* fileName, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!ProcessesNamed(fileName).empty()) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(200);
    }
    return true;
}

void TerminateProcessesNamed(const wchar_t* fileName, DWORD timeoutMs)
{
    for (const DWORD id : ProcessesNamed(fileName)) {
        // Processes that cannot be opened are passed over.
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }
    // The answer is dropped here; a caller that must be sure asks WaitUntilNoProcessNamed itself.
    WaitUntilNoProcessNamed(fileName, timeoutMs);
}

bool WaitForProcessExit(DWORD processId, DWORD timeoutMs, DWORD& exitCode)
{
    // The open handle keeps the exit code readable after the process ends. The call fails if the
    // id can no longer be opened.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return false;
    // The code is read only after the wait succeeds, since a running process would report
    // STILL_ACTIVE instead.
    const bool ended =
        WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &exitCode);
    CloseHandle(process);
    return ended;
}

std::wstring WindowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // Shrinks to the count actually copied, which drops the terminator's place and allows for a
    // title that changed after its length was read.
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

// An edit box keeps its text to itself: read from another process, its
// caption is empty, so the control is asked for it as a user's tool would.
std::wstring ControlText(HWND control)
{
    constexpr UINT kAnswerMs = 5000;
    DWORD_PTR length = 0;
    // The time limit keeps a hung program from blocking the test; on failure the plain caption is
    // returned instead.
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &length))
        return WindowText(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    // The system carries WM_GETTEXT's buffer across the process boundary, so passing a local
    // pointer works.
    if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, kAnswerMs, &copied))
        return WindowText(control);
    // A length of 5 gives a buffer of 6, of which at most 5 characters are kept, whatever count
    // the control answers.
    text.resize(std::min(static_cast<size_t>(copied), text.size() - 1));
    return text;
}

std::wstring ClassName(HWND window)
{
    wchar_t name[256];
    const int length = GetClassNameW(window, name, 256);
    return std::wstring(name, length > 0 ? length : 0);
}

namespace {

// Criteria and result of one search. The strings are borrowed from FindTopWindow's caller, so a
// query must not outlive that call.
struct WindowQuery {
    DWORD processId;
    const std::wstring* className;
    const std::wstring* title;
    HWND found;
};

// Returning TRUE moves on to the next window; the first one that passes all tests is stored and
// ends the enumeration.
BOOL CALLBACK MatchTopWindow(HWND window, LPARAM param)
{
    auto* query = reinterpret_cast<WindowQuery*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (query->processId && owner != query->processId)
        return TRUE;
    if (!IsWindowVisible(window))
        return TRUE;
    if (!query->className->empty() && ClassName(window) != *query->className)
        return TRUE;
    if (!query->title->empty() && WindowText(window) != *query->title)
        return TRUE;
    query->found = window;
    return FALSE;
}

// Takes the first static control with text and stops there; the others are skipped by returning
// TRUE.
BOOL CALLBACK CollectStaticText(HWND child, LPARAM param)
{
    auto* text = reinterpret_cast<std::wstring*>(param);
    if (_wcsicmp(ClassName(child).c_str(), L"Static") != 0)
        return TRUE;
    if (GetWindowLongPtrW(child, GWL_STYLE) & SS_ICON)
        return TRUE;
    const std::wstring own = WindowText(child);
    if (own.empty())
        return TRUE;
    *text = own;
    return FALSE;
}

}  // namespace

HWND FindTopWindow(DWORD processId, const std::wstring& className, const std::wstring& title, DWORD timeoutMs)
{
    WindowQuery query = {processId, &className, &title, nullptr};
    Poll(timeoutMs, [&] {
        // EnumWindows also returns FALSE when the callback stops it, so success is judged by
        // query.found alone.
        EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&query));
        return query.found != nullptr;
    });
    return query.found;
}

bool FindMessageBox(DWORD processId, DWORD timeoutMs, MessageBoxText& box)
{
    // #32770 is the system's class for dialogs in general, so any visible dialog of the process
    // matches, not just message boxes.
    HWND window = FindTopWindow(processId, L"#32770", L"", timeoutMs);
    if (!window)
        return false;
    box.window = window;
    box.caption = WindowText(window);
    box.text.clear();
    // The text sits in the box's one static control that is not its icon.
    Poll(2000, [&] {
        EnumChildWindows(window, CollectStaticText, reinterpret_cast<LPARAM>(&box.text));
        return !box.text.empty();
    });
    // The box counts as found even if no text turned up in time; `text` is then empty.
    return true;
}

ControlState ReadControl(HWND dialog, int controlId)
{
    ControlState state;
    HWND control = GetDlgItem(dialog, controlId);
    // A missing control gives the default state, with exists false and an empty text.
    if (!control)
        return state;
    state.exists = true;
    state.visible = IsWindowVisible(control) != FALSE;
    state.enabled = IsWindowEnabled(control) != FALSE;
    state.checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    state.text = ControlText(control);
    GetWindowRect(control, &state.screenRect);
    return state;
}

void PostCommand(HWND window, UINT commandId)
{
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(commandId, 0), 0);
}

void PressButton(HWND dialog, int controlId)
{
    // The message goes straight to the dialog, so a disabled button does not hold it back;
    // ReadControl tells whether it is enabled.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, controlId)));
}

void PostKey(HWND window, UINT virtualKey)
{
    // The low word of lParam is the repeat count and the scan code starts at bit 16; bits 30 and
    // 31 mark a key that was down and is now released. Enter, scan code 0x1C, gives 0x001C0001 and
    // then 0xC01C0001.
    const UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    PostMessageW(window, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
    PostMessageW(window, WM_KEYUP, virtualKey, 1 | (scan << 16) | (3u << 30));
}

bool TypeChord(HWND window, const std::vector<WORD>& virtualKeys)
{
    // System input goes to whichever window has the focus, hence the switch before typing.
    SetForegroundWindow(window);
    std::vector<INPUT> inputs;
    for (WORD key : virtualKeys) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    // Releasing in reverse keeps modifiers held around the key: Ctrl and S become Ctrl down, S
    // down, S up, Ctrl up.
    for (auto key = virtualKeys.rbegin(); key != virtualKeys.rend(); ++key) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    // One call for the whole chord keeps other input from slipping in between; fewer events
    // accepted than given counts as failure.
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

bool FillFileDialog(HWND dialog, const std::wstring& path)
{
    // The file-name box: the combo box's edit (cmb13) or the plain edit (edt1).
    constexpr int kFileNameCombo = 0x47C;
    constexpr int kFileNameEdit = 0x480;
    HWND edit = nullptr;
    if (HWND combo = GetDlgItem(dialog, kFileNameCombo)) {
        edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
        // An extended combo box holds the edit one level further down.
        if (HWND inner = edit ? nullptr : FindWindowExW(combo, nullptr, L"ComboBox", nullptr))
            edit = FindWindowExW(inner, nullptr, L"Edit", nullptr);
    }
    if (!edit)
        edit = GetDlgItem(dialog, kFileNameEdit);
    if (!edit)
        return false;
    // Sent, not posted, so the path is in place before the dialog handles the OK that follows.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    // True means that the confirmation was posted, not that the dialog accepted the path.
    return true;
}

bool SaveWindowPng(HWND window, const std::wstring& path)
{
    // The full qualification is needed: the bare name would find this function and call itself.
    return tamo::test::SaveWindowPng(window, path);
}

}  // namespace tamo::driver

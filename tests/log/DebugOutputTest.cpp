// Reads the debug-output appender's lines the way a debugger or debug-output
// viewer does: runs DebugOutputChild as a debuggee, in a fixed time zone, and
// collects its OUTPUT_DEBUG_STRING_EVENTs byte for byte.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Bounds the wait for one debug event, not the whole run: a child that keeps raising events can
// run longer than this.
constexpr DWORD kDebugEventWaitMs = 30000;

// The thread id comes from the debug event rather than from the text, so CheckStampedLine can test
// the printed id against an independent source.
struct DebugLine {
    std::string text;
    DWORD threadId;
};

std::wstring ChildPath()
{
    // The child must lie beside the test executable. The cut keeps the last separator, so the file
    // name can be appended directly.
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring result(path, length);
    result.resize(result.find_last_of(L"\\/") + 1);
    return result + L"log_debug_output_child.exe";
}

// The test's own environment with TZ replaced.
std::vector<wchar_t> EnvironmentWithTimeZone(const wchar_t* zone)
{
    std::vector<wchar_t> block;
    wchar_t* strings = GetEnvironmentStringsW();
    // The block is a run of null-terminated strings ended by an empty one. Copying wcslen + 1
    // characters keeps each terminator.
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
        // Windows ignores case in variable names. Including "=" in the three characters keeps
        // variables whose names merely begin with TZ.
        if (_wcsnicmp(entry, L"TZ=", 3) != 0) {
            block.insert(block.end(), entry, entry + wcslen(entry) + 1);
        }
    }
    FreeEnvironmentStringsW(strings);
    const std::wstring tz = std::wstring(L"TZ=") + zone;
    // The + 1 copies the terminator of the TZ entry; the extra null pushed afterwards ends the
    // whole block.
    block.insert(block.end(), tz.c_str(), tz.c_str() + tz.size() + 1);
    block.push_back(L'\0');
    return block;
}

// Runs the child under the debugger until it exits; false on a time-out.
bool RunDebuggee(std::vector<DebugLine>& lines, DWORD& exitCode)
{
    // CreateProcessW may write to its command line, hence a mutable string. The quotes keep a path
    // with spaces in one piece.
    std::wstring commandLine = L"\"" + ChildPath() + L"\"";
    std::vector<wchar_t> environment = EnvironmentWithTimeZone(L"JST-9");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Debug events go to the thread that created the process, so the wait loop must stay on this
    // thread. The Unicode flag matches the wide environment block.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                        DEBUG_ONLY_THIS_PROCESS | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
        return false;
    }
    bool exited = false;
    while (!exited) {
        DEBUG_EVENT event{};
        // On a time-out the child is killed and the result is false; exitCode keeps the caller's
        // value.
        if (!WaitForDebugEvent(&event, kDebugEventWaitMs)) {
            TerminateProcess(process.hProcess, 1);
            break;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                // The debugger owns the file handles delivered with process and DLL events and has
                // to close them.
                if (event.u.CreateProcessInfo.hFile) {
                    CloseHandle(event.u.CreateProcessInfo.hFile);
                }
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile) {
                    CloseHandle(event.u.LoadDll.hFile);
                }
                break;
            case OUTPUT_DEBUG_STRING_EVENT: {
                const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
                // The reported length includes the terminating null, which is dropped below once
                // the text has been cut to the bytes really read.
                std::string text(info.nDebugStringLength, '\0');
                SIZE_T read = 0;
                ReadProcessMemory(process.hProcess, info.lpDebugStringData, text.data(), text.size(), &read);
                text.resize(read);
                if (!text.empty() && text.back() == '\0') {
                    text.pop_back();
                }
                EXPECT_FALSE(info.fUnicode);
                lines.push_back({text, event.dwThreadId});
                break;
            }
            case EXCEPTION_DEBUG_EVENT:
                // Windows raises a breakpoint when a debugged process starts, and it must be
                // swallowed for the child to run on. Other exceptions go back to the child's own
                // handlers.
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                    status = DBG_EXCEPTION_NOT_HANDLED;
                }
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                exitCode = event.u.ExitProcess.dwExitCode;
                exited = true;
                break;
            default:
                break;
        }
        // The child stays suspended until this call, so its string must be read before it.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exited;
}

// Seconds since 1970 of a civil date and time (proleptic Gregorian).
long long CivilSeconds(int year, int month, int day, int hour, int minute, int second)
{
    // January and February count as months of the previous year, which puts the leap day last. For
    // 2009-03-05, era is 5, yearOfEra 9, dayOfYear 4 and dayOfEra 3291, giving day 14308.
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// Checks a line stamped by a real statement: its layout, its thread and that
// its time is now in the zone JST-9; returns the text after the head.
std::string CheckStampedLine(const DebugLine& line)
{
    int year, month, day, hour, minute, second, ms;
    unsigned thread;
    int headLength = 0;
    // %n stores the characters consumed but does not count as a field, so a full match returns 8.
    // The head is 31 characters long with its trailing space, and the bracketed thread starts at
    // offset 24.
    const int fields = std::sscanf(line.text.c_str(), "%4d/%2d/%2d %2d:%2d:%2d %3d [%4X] %n", &year, &month,
                                   &day, &hour, &minute, &second, &ms, &thread, &headLength);
    EXPECT_EQ(fields, 8) << line.text;
    EXPECT_EQ(headLength, 31) << line.text;
    char expectedThread[8];
    std::snprintf(expectedThread, sizeof expectedThread, "[%04lX]", line.threadId & 0xFFFFul);
    EXPECT_EQ(line.text.substr(24, 6), expectedThread);
    // JST-9 is nine hours ahead of UTC. CivilSeconds reads the printed local time as if it were
    // UTC, so the same shift is added to the clock here.
    const long long localNow = static_cast<long long>(std::time(nullptr)) + 9 * 3600;
    const long long stamped = CivilSeconds(year, month, day, hour, minute, second);
    EXPECT_LE(std::llabs(localNow - stamped), 60) << line.text;
    return line.text.substr(static_cast<std::size_t>(headLength));
}

TEST(DebugOutput, LinesAsADebuggerReadsThem)
{
    std::vector<DebugLine> lines;
    DWORD exitCode = 1;
    ASSERT_TRUE(RunDebuggee(lines, exitCode)) << "the debuggee did not finish";
    EXPECT_EQ(exitCode, 0u);
    // The child's Info statement falls below its WARNING level and its last Severe follows Close,
    // which leaves two direct events and two statements.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "2009/03/05 07:08:09 045 [1A2C] WARNING abc\n");
    // Level 750 prints as INFO, and thread 0x12345 is cut to its low 16 bits.
    EXPECT_EQ(lines[1].text, "2009/03/05 07:08:09 045 [2345] INFO between the scale points\n");
    EXPECT_EQ(CheckStampedLine(lines[2]), "WARNING warning 42 65\n");
    EXPECT_EQ(CheckStampedLine(lines[3]), "SEVERE severe printf -7\n");
}

}  // namespace

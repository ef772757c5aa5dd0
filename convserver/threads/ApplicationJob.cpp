/*
 * Keeps track of the processes of one application that start during a conversion, and ends them if
 * the work exceeds its time limit. Construction notes the time and starts a watch thread;
 * AdoptStarted then finds matching newer processes, keeps their handles and puts them in a job
 * object. The watch thread and End both adopt once more before ending everything held. The mutex
 * guards the process list, which both threads use, and destruction in time stops the watch without
 * ending any process.
 */
#include "convserver/threads/ApplicationJob.h"

#include <objbase.h>
#include <tlhelp32.h>

#include <cwchar>

#include "convserver/common/ServerImageName.h"
#include "convserver/server/EventLog.h"

namespace tamo::convserver {

namespace {

// No program takes part in one conversion with more processes than this.
constexpr size_t kMaxProcesses = 16;
constexpr DWORD kRegisteredCommandChars = 1024;

// Joins the two halves into one comparable number in 100-nanosecond units: high 1 and low 5 give
// 4294967301.
ULONGLONG FileTimeValue(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

ULONGLONG Now()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return FileTimeValue(now);
}

// Returns a pointer into `path`, so it lives only as long as that string. A name without
// separators comes back whole.
const wchar_t* FileNameOf(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c; ++c)
        if (*c == L'\\' || *c == L'/')
            name = c + 1;
    return name;
}

}  // namespace

ApplicationJob::ApplicationJob(std::wstring imageName, DWORD timeLimitMs)
    : m_imageName(std::move(imageName)),
      m_startedFileTime(Now()),
      m_job(::CreateJobObjectW(nullptr, nullptr)),
      m_stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    // The thread starts in the body, after all the members it reads have been initialised.
    if (m_stop)
        m_watch = std::thread(&ApplicationJob::Watch, this, timeLimitMs);
}

ApplicationJob::~ApplicationJob()
{
    // The order matters: the watch thread uses the handles and the list, so it is signalled and
    // joined before any of them is closed. Closing a process handle does not end the process.
    if (m_stop)
        ::SetEvent(m_stop);
    if (m_watch.joinable())
        m_watch.join();
    for (const auto& [id, process] : m_processes)
        ::CloseHandle(process);
    if (m_job)
        ::CloseHandle(m_job);
    if (m_stop)
        ::CloseHandle(m_stop);
}

void ApplicationJob::AdoptStarted()
{
    if (m_imageName.empty())
        return;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    std::lock_guard lock(m_mutex);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && m_processes.size() < kMaxProcesses;
         more = ::Process32NextW(snapshot, &entry)) {
        // Guarantees a terminator for the scan in FileNameOf, even if the name filled the array.
        entry.szExeFile[MAX_PATH - 1] = L'\0';
        if (_wcsicmp(FileNameOf(entry.szExeFile), m_imageName.c_str()) != 0)
            continue;
        bool known = false;
        for (const auto& [id, process] : m_processes)
            known = known || id == entry.th32ProcessID;
        // Ids identify processes reliably here because Windows does not reuse an id while a handle
        // to its process is open.
        if (known)
            continue;
        const HANDLE process = ::OpenProcess(
            PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | PROCESS_SET_QUOTA | SYNCHRONIZE, FALSE,
            entry.th32ProcessID);
        if (!process)
            continue;
        FILETIME created{}, exited{}, kernel{}, user{};
        // Age separates the conversion's processes from the user's own instances of the same
        // program. With a start time of 1000, one created at 990 is let go and one created at 1000
        // is taken.
        if (!::GetProcessTimes(process, &created, &exited, &kernel, &user) ||
            FileTimeValue(created) < m_startedFileTime) {
            ::CloseHandle(process);
            continue;
        }
        // Whatever it starts from now on belongs to the job too.
        if (m_job)
            ::AssignProcessToJobObject(m_job, process);
        m_processes.emplace_back(entry.th32ProcessID, process);
    }
    ::CloseHandle(snapshot);
}

size_t ApplicationJob::ProcessCount() const
{
    std::lock_guard lock(m_mutex);
    return m_processes.size();
}

void ApplicationJob::End()
{
    // Picks up late starters first. AdoptStarted releases the mutex on return, which EndProcesses
    // needs because the mutex is not recursive.
    AdoptStarted();
    ReportServerEvent(L"An office application was still busy after its conversion; it was ended.",
                      kEventTimeout, EventType::Error);
    EndProcesses();
}

void ApplicationJob::Watch(DWORD timeLimitMs)
{
    // Only an elapsed limit goes on to end processes; a stop signal or a failed wait returns.
    if (::WaitForSingleObject(m_stop, timeLimitMs) != WAIT_TIMEOUT)
        return;
    // An application that hung while it started was not taken yet.
    AdoptStarted();
    // Seen by the converter as soon as its blocked call fails.
    m_timedOut.store(true);
    ReportServerEvent(L"An office application did not finish its document in time; it was ended.",
                      kEventTimeout, EventType::Error);
    EndProcesses();
}

void ApplicationJob::EndProcesses()
{
    // This also reaches child processes that were started after their parent joined the job and
    // are not in the list.
    if (m_job)
        ::TerminateJobObject(m_job, ERROR_TIMEOUT);
    std::lock_guard lock(m_mutex);
    // A process the job could not take (one in a job that allows no other).
    for (const auto& [id, process] : m_processes)
        ::TerminateProcess(process, ERROR_TIMEOUT);
}

// Follows the ProgID to its class id and then to the registered server command, from which the
// image name is taken. A failed lookup gives an empty string, and an empty image name makes
// AdoptStarted do nothing.
std::wstring ApplicationJob::LocalServerImage(const wchar_t* progId)
{
    CLSID clsid{};
    if (FAILED(::CLSIDFromProgID(progId, &clsid)))
        return std::wstring();
    wchar_t clsidText[64] = {};
    if (::StringFromGUID2(clsid, clsidText, 64) == 0)
        return std::wstring();
    const std::wstring key = std::wstring(L"CLSID\\") + clsidText + L"\\LocalServer32";
    wchar_t command[kRegisteredCommandChars] = {};
    // The size is in bytes, not characters: 1024 characters are 2048 bytes. A longer command makes
    // the read fail rather than return a cut path.
    DWORD bytes = sizeof(command);
    if (::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, command, &bytes) !=
        ERROR_SUCCESS)
        return std::wstring();
    return ServerImageName(command);
}

}  // namespace tamo::convserver

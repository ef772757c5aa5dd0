#pragma once
// The office application processes one conversion started through COM, held
// in a job object with the conversion's time limit. A converter blocks in
// its calls into the application, so a hung application would hold the
// converter for good, and with it the server's work behind it; once the limit
// has passed the watch ends the job's processes, the blocked call fails and
// the converter reports the timeout.
//
// Which processes: those of the application's program (by file name) that
// started after the watch began, so a copy the user had open before is
// never touched. An application that was already running and took the
// conversion's calls is not ended (the conversion then waits for it).
//
// Threads: the watch runs on a thread of its own; AdoptStarted and TimedOut
// may be called from any thread.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tamo::convserver {

class ApplicationJob {
public:
    // Starts the clock. `imageName`: the program's file name ("POWERPNT.EXE");
    // empty watches nothing but the clock.
    ApplicationJob(std::wstring imageName, DWORD timeLimitMs);
    // Stops the watch; processes still running are left to end on their own.
    ~ApplicationJob();
    ApplicationJob(const ApplicationJob&) = delete;
    ApplicationJob& operator=(const ApplicationJob&) = delete;

    // Takes the program's processes started since the clock began into the job.
    void AdoptStarted();
    // True once the limit has passed and the job's processes were ended.
    bool TimedOut() const { return m_timedOut.load(); }
    // The processes taken so far.
    size_t ProcessCount() const;
    // Ends the job's processes before the limit: the conversion is over and
    // a call still inside the application would only wait for the limit.
    void End();

    // The program a ProgID's local server runs, from the registry; empty
    // when the class has none.
    static std::wstring LocalServerImage(const wchar_t* progId);

private:
    void Watch(DWORD timeLimitMs);
    void EndProcesses();

    const std::wstring m_imageName;
    ULONGLONG m_startedFileTime = 0;
    HANDLE m_job = nullptr;
    HANDLE m_stop = nullptr;
    mutable std::mutex m_mutex;
    // Process ids with their handles (kept also when the job refused them).
    std::vector<std::pair<DWORD, HANDLE>> m_processes;
    std::atomic<bool> m_timedOut{false};
    std::thread m_watch;
};

}  // namespace tamo::convserver

#pragma once
// Counts the files an office application has exported so far, twice a
// second, while the converter's thread is blocked in the export call.
// Only files count: the folder's "." and ".." entries and sub-folders do not.
//
// Threads: the count callback runs on the watcher's own thread; Stop may be
// called from any thread and takes effect within one interval.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "convserver/threads/CThreadBase.h"

namespace tamo::convserver {

class ExportFolderWatcher : public CThreadBase {
public:
    static constexpr DWORD kIntervalMs = 500;

    ExportFolderWatcher(std::wstring folder, std::function<void(LONG)> onCount);
    // Stops and waits for the thread.
    ~ExportFolderWatcher() override;

    void Stop() { m_stop.store(true); }
    // Files in the folder now; 0 when it cannot be listed.
    static LONG CountFiles(const std::wstring& folder);

protected:
    LONG Run() override;

private:
    std::wstring m_folder;
    std::function<void(LONG)> m_onCount;
    std::atomic<bool> m_stop{false};
};

}  // namespace tamo::convserver

/*
 * Reports the number of files in a folder to a callback, at once and then after each interval,
 * until stopped.
 */
#include "convserver/convert/ExportFolderWatcher.h"

namespace tamo::convserver {

ExportFolderWatcher::ExportFolderWatcher(std::wstring folder, std::function<void(LONG)> onCount)
    : m_folder(std::move(folder)), m_onCount(std::move(onCount))
{}

ExportFolderWatcher::~ExportFolderWatcher()
{
    // Stop must come before Join, or the wait would never end.
    Stop();
    Join();
}

LONG ExportFolderWatcher::CountFiles(const std::wstring& folder)
{
    LONG count = 0;
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++count;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return count;
}

LONG ExportFolderWatcher::Run()
{
    while (!m_stop.load()) {
        const LONG count = CountFiles(m_folder);
        if (m_onCount)
            m_onCount(count);
        // Sleeps in ten slices of 50 ms, so that a stop is noticed without waiting out the
        // interval.
        for (DWORD slept = 0; slept < kIntervalMs && !m_stop.load(); slept += 50)
            Sleep(50);
    }
    return 0;
}

}  // namespace tamo::convserver

#pragma once
// Who may report print jobs to the server: the process at the other end of
// the print-job pipe must be the spooler, and a spool file it names must
// belong to the spooler's account. Another process of the user (a pupil's
// program on a shared machine) can then neither bind a waiting job nor hand
// it a file of its own to render and delete.
#include <windows.h>

#include <string>
#include <vector>

namespace tamo::convserver {

class SpoolerSide {
public:
    // The machine's print spooler: the sender is the process of the running
    // "Spooler" service; its files belong to the local system (or to
    // administrators, the system account's default owner on some versions).
    static SpoolerSide PrintSpoolerService();
    // Programs that load the port monitor themselves (Wine prints inside the
    // printing program): the sender runs one of them (full paths), and its
    // files belong to this process's user or to administrators.
    static SpoolerSide Programs(std::vector<std::wstring> paths);

    // Whether the process with this id is the spooler side.
    bool IsSender(DWORD processId) const;
    // Whether the file (opened with READ_CONTROL) belongs to the spooler side.
    bool OwnsFile(HANDLE file) const;

private:
    SpoolerSide() = default;

    std::wstring m_serviceName;
    std::vector<std::wstring> m_programs;
    // The owners a spool file may have, as SIDs in binary form.
    std::vector<std::vector<BYTE>> m_owners;
};

}  // namespace tamo::convserver

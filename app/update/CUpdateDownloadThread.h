#pragma once
// The update check's download, on a thread of its own: it writes the
// installer into the agent's file, moves the agent's progress bar and tells
// the dialog when it has ended.
#include "uikit/ui/CWorkerThread.h"

class CAutoUpdateAgent;

class CUpdateDownloadThread : public CWorkerThread {
public:
    explicit CUpdateDownloadThread(CAutoUpdateAgent* agent) : m_agent(agent) {}
    // Waits for a download still running: it works on the agent.
    ~CUpdateDownloadThread() override;

protected:
    DWORD Run() override;

private:
    // Result code of the download: 0, or the agent's open or download failure.
    int Download();

    CAutoUpdateAgent* m_agent;
};

#pragma once
// The update check's download, on a thread of its own: it writes the
// installer into the agent's file, moves the agent's progress bar and tells
// the dialog when it has ended.
#include <memory>

#include "app/update/CUpdateRequest.h"
#include "uikit/ui/CWorkerThread.h"

class CAutoUpdateAgent;

class CUpdateDownloadThread : public CWorkerThread {
public:
    // `request` is the installer's, not yet open; the agent breaks it off to
    // cancel a download that waits for the server.
    CUpdateDownloadThread(CAutoUpdateAgent* agent, std::shared_ptr<tamo::update::CUpdateRequest> request)
        : m_agent(agent), m_request(std::move(request))
    {}
    // Waits for a download still running: it works on the agent.
    ~CUpdateDownloadThread() override;

protected:
    DWORD Run() override;

private:
    // Result code of the download: 0, or the agent's open or download failure.
    int Download();

    CAutoUpdateAgent* m_agent;
    std::shared_ptr<tamo::update::CUpdateRequest> m_request;
};

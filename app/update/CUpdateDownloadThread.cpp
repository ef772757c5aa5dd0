/*
 * Downloads the installer on a worker thread and reports through the agent's atomics. Download
 * opens the request, creates the file and copies the answer into it chunk by chunk while moving
 * the progress bar; Run then publishes the result and notifies the dialog.
 */
#include "app/update/CUpdateDownloadThread.h"

#include <commctrl.h>

#include "uikit/resource/ResourceIds.h"
#include "app/update/CAutoUpdateAgent.h"
#include "app/update/UpdateText.h"

CUpdateDownloadThread::~CUpdateDownloadThread()
{
    // Done here because m_request is already gone when the base class destructor runs.
    StopAndWait();
}

DWORD CUpdateDownloadThread::Run()
{
    // The result is stored before the ended flag, and the flag before the window is looked up, so
    // whoever sees the flag or gets the message finds the final result.
    m_agent->m_downloadResult.store(Download());
    m_agent->m_downloadEnded.store(true);
    if (HWND dialog = m_agent->m_dialogWindow.load())
        SendMessageW(dialog, WM_UPDATE_DOWNLOADED, 0, 0);
    return 0;
}

int CUpdateDownloadThread::Download()
{
    CAutoUpdateAgent& agent = *m_agent;
    // A server may send its headers a byte at a time: the cancel does not
    // wait for them.
    if (!tamo::update::CUpdateRequest::OpenOrGiveUp(m_request, agent.m_installerAddress, [this] {
            return m_agent->m_cancel.load() || StopRequested();
        }))
        return CAutoUpdateAgent::kInstallerOpenFailed;

    // 0 means no declared length and skips the final length check. With 10000 declared, an answer
    // that ends after 8192 bytes is a failed download.
    const DWORD declaredBytes = m_request->ContentLengthBytes();
    const std::uint64_t expectedBytes =
        declaredBytes ? declaredBytes : CAutoUpdateAgent::kAssumedInstallerBytes;

    char folder[MAX_PATH] = {};
    const DWORD folderChars = GetTempPathA(MAX_PATH, folder);
    if (declaredBytes > CAutoUpdateAgent::kMaxInstallerBytes || folderChars == 0 || folderChars >= MAX_PATH ||
        !agent.m_installer.Create(folder))
        return CAutoUpdateAgent::kDownloadFailed;

    int result = 0;
    char buffer[CAutoUpdateAgent::kReadChunkBytes];
    std::uint64_t doneBytes = 0;
    for (;;) {
        DWORD read = 0;
        if (!m_request->Read(buffer, sizeof buffer, read)) {
            result = CAutoUpdateAgent::kDownloadFailed;
            break;
        }
        if (read == 0)
            break;
        doneBytes += read;
        // Checked again on the running total, since an answer without a declared length passes the
        // earlier limit.
        if (doneBytes > CAutoUpdateAgent::kMaxInstallerBytes || !agent.m_installer.Write(buffer, read)) {
            result = CAutoUpdateAgent::kDownloadFailed;
            break;
        }
        if (HWND dialog = agent.m_dialogWindow.load()) {
            if (HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR))
                SendMessageW(bar, PBM_SETPOS,
                             static_cast<WPARAM>(tamo::update::ProgressPercent(doneBytes, expectedBytes)), 0);
        }
        // A cancel leaves the result at 0; m_cancel tells it from a finished download.
        if (agent.m_cancel.load() || StopRequested())
            break;
    }
    agent.m_installer.CloseWriter();
    // A transfer cut short is not the installer that was announced.
    if (result == 0 && !agent.m_cancel.load() && declaredBytes != 0 && doneBytes != declaredBytes)
        result = CAutoUpdateAgent::kDownloadFailed;
    return result;
}

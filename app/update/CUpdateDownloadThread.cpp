#include "app/update/CUpdateDownloadThread.h"

#include <commctrl.h>

#include "uikit/resource/ResourceIds.h"
#include "app/update/CAutoUpdateAgent.h"
#include "app/update/UpdateText.h"

CUpdateDownloadThread::~CUpdateDownloadThread()
{
    StopAndWait();
}

DWORD CUpdateDownloadThread::Run()
{
    m_agent->m_downloadResult.store(Download());
    m_agent->m_downloadEnded.store(true);
    if (HWND dialog = m_agent->m_dialogWindow.load())
        SendMessageW(dialog, WM_UPDATE_DOWNLOADED, 0, 0);
    return 0;
}

int CUpdateDownloadThread::Download()
{
    CAutoUpdateAgent& agent = *m_agent;
    HINTERNET request = agent.OpenUrl(agent.m_installerAddress);
    if (!request)
        return CAutoUpdateAgent::kInstallerOpenFailed;

    DWORD declaredBytes = 0;
    DWORD size = sizeof declaredBytes;
    if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &declaredBytes, &size,
                        nullptr))
        declaredBytes = 0;
    const std::uint64_t expectedBytes =
        declaredBytes ? declaredBytes : CAutoUpdateAgent::kAssumedInstallerBytes;

    char folder[MAX_PATH] = {};
    const DWORD folderChars = GetTempPathA(MAX_PATH, folder);
    if (declaredBytes > CAutoUpdateAgent::kMaxInstallerBytes || folderChars == 0 || folderChars >= MAX_PATH ||
        !agent.m_installer.Create(folder)) {
        InternetCloseHandle(request);
        return CAutoUpdateAgent::kDownloadFailed;
    }

    int result = 0;
    char buffer[CAutoUpdateAgent::kReadChunkBytes];
    std::uint64_t doneBytes = 0;
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(request, buffer, sizeof buffer, &read)) {
            result = CAutoUpdateAgent::kDownloadFailed;
            break;
        }
        if (read == 0)
            break;
        doneBytes += read;
        if (doneBytes > CAutoUpdateAgent::kMaxInstallerBytes || !agent.m_installer.Write(buffer, read)) {
            result = CAutoUpdateAgent::kDownloadFailed;
            break;
        }
        if (HWND dialog = agent.m_dialogWindow.load()) {
            if (HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR))
                SendMessageW(bar, PBM_SETPOS,
                             static_cast<WPARAM>(tamo::update::ProgressPercent(doneBytes, expectedBytes)), 0);
        }
        if (agent.m_cancel.load() || StopRequested())
            break;
    }
    agent.m_installer.CloseWriter();
    InternetCloseHandle(request);
    // A transfer cut short is not the installer that was announced.
    if (result == 0 && !agent.m_cancel.load() && declaredBytes != 0 && doneBytes != declaredBytes)
        result = CAutoUpdateAgent::kDownloadFailed;
    return result;
}

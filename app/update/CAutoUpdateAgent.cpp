#include "app/update/CAutoUpdateAgent.h"

#include <commctrl.h>

#include <cstdio>
#include <vector>

#include "uikit/resource/ResourceIds.h"
#include "uikit/ui/WindowPlacement.h"
#include "app/update/CUpdateDownloadThread.h"
#include "app/update/UpdateText.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Message;
using namespace tamo::update;

namespace {

constexpr char kAgentName[] = "AutoUpdateAgent";
constexpr DWORD kCanonicalChars = 1024;
constexpr DWORD kOpenFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
constexpr INT_PTR kDialogDownloaded = 1;
constexpr INT_PTR kDialogCancelled = 2;
constexpr int kProgressRangeMax = 100;
// The text is fetched on the user-interface thread while the main dialog
// shows: a server that does not answer may hold it this long, not minutes.
constexpr DWORD kConnectTimeoutMs = 10000;
constexpr DWORD kReceiveTimeoutMs = 15000;

}  // namespace

CAutoUpdateAgent::CAutoUpdateAgent()
    : Dialog(IDD_UPDATE_DOWNLOAD),
      m_internet(InternetOpenA(kAgentName, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0))
{
    if (m_internet) {
        DWORD connectMs = kConnectTimeoutMs;
        DWORD receiveMs = kReceiveTimeoutMs;
        InternetSetOptionA(m_internet, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
        InternetSetOptionA(m_internet, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs);
    }
    Messages().OnMessage(WM_INITDIALOG, [this](Message&) {
        CenterOverParent(m_hwnd);
        SendDlgItemMessageW(m_hwnd, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, kProgressRangeMax));
        m_dialogWindow.store(m_hwnd);
        // The download may have ended before this window existed.
        if (m_downloadEnded.load())
            EndDialog(kDialogDownloaded);
        return TRUE;
    });
    Messages().OnMessage(WM_UPDATE_DOWNLOADED, [this](Message&) {
        EndDialog(kDialogDownloaded);
        return 0;
    });
    Messages().OnMessage(WM_DESTROY, [this](Message& m) {
        m_dialogWindow.store(nullptr);
        m.handled = false;
        return 0;
    });
    Messages().OnCommand(IDCANCEL, [this](WORD, WORD, HWND) { EndDialog(kDialogCancelled); });
}

CAutoUpdateAgent::~CAutoUpdateAgent()
{
    if (m_internet)
        InternetCloseHandle(m_internet);
}

int CAutoUpdateAgent::CompareVersions(const std::string& a, const std::string& b)
{
    return tamo::update::CompareVersions(a, b);
}

HINTERNET CAutoUpdateAgent::OpenUrl(std::string& address) const
{
    char canonical[kCanonicalChars];
    DWORD chars = kCanonicalChars;
    if (!InternetCanonicalizeUrlA(address.c_str(), canonical, &chars, ICU_BROWSER_MODE))
        return nullptr;
    address = canonical;
    HINTERNET request = InternetOpenUrlA(m_internet, address.c_str(), nullptr, 0, kOpenFlags, 0);
    if (!request)
        return nullptr;
    // An error page is not the file asked for.
    DWORD status = 0;
    DWORD size = sizeof status;
    if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
        (status < 200 || status >= 300)) {
        InternetCloseHandle(request);
        return nullptr;
    }
    return request;
}

std::string CAutoUpdateAgent::OwnVersion()
{
    char path[MAX_PATH] = {};
    if (!GetModuleFileNameA(nullptr, path, MAX_PATH))
        return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0)
        return {};
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!GetFileVersionInfoA(path, 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &infoSize) || !info ||
        infoSize < sizeof(VS_FIXEDFILEINFO))
        return {};
    return FormatFileVersion(info->dwFileVersionMS, info->dwFileVersionLS);
}

int CAutoUpdateAgent::Run(const std::string& address, HWND owner)
{
    DWORD connection = 0;
    if (!m_internet || !InternetGetConnectedState(&connection, 0))
        return kNotConnected;

    std::string textAddress = address;
    HINTERNET request = OpenUrl(textAddress);
    if (!request)
        return kUpdateTextFailed;
    // Up to the limit, however the server splits its answer.
    std::vector<char> text(kMaxUpdateTextBytes, '\0');
    DWORD total = 0;
    DWORD read = 0;
    while (total < kMaxUpdateTextBytes &&
           InternetReadFile(request, text.data() + total, static_cast<DWORD>(kMaxUpdateTextBytes) - total,
                            &read) &&
           read > 0)
        total += read;
    InternetCloseHandle(request);
    if (total == 0)
        return kUpdateTextFailed;

    UpdateOffer offer;
    if (!ParseUpdateText(text.data(), total, offer))
        return kTokenMissing;
    const std::string ownVersion = OwnVersion();
    if (ownVersion.empty())
        return kOwnVersionUnknown;
    if (CompareVersions(offer.version, ownVersion) != 1)
        return kNotNewer;
    // Nothing would vouch for what a plain address delivers without a hash.
    if (offer.sha256Hex.empty() && !IsHttpsAddress(offer.installerAddress))
        return kInstallerOpenFailed;
    m_installerAddress = offer.installerAddress;
    m_installerSha256 = offer.sha256Hex;

    auto& module = tamo::ui::Module();
    const std::wstring question = module.LoadString(IDS_UPDATE_QUESTION);
    const std::wstring caption = module.LoadString(IDS_UPDATE_CAPTION);
    if (MessageBoxW(owner, question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return kDeclined;

    if (DownloadBehindDialog(owner) != kDialogDownloaded) {
        m_installer.Delete();
        return kCancelled;
    }
    if (const int result = m_downloadResult.load(); result != 0) {
        m_installer.Delete();
        return result;
    }
    if (!m_installer.LockAndVerify(m_installerSha256)) {
        m_installer.Delete();
        return kDownloadFailed;
    }
    if (!m_installer.Start()) {
        const DWORD error = GetLastError();
        m_installer.Delete();
        char message[96];
        std::snprintf(message, sizeof message, "Cannot launch update package installer:%lu",
                      static_cast<unsigned long>(error));
        MessageBoxA(owner, message, "Error", MB_ICONQUESTION);
        return kDeclined;
    }
    return kInstallerStarted;
}

INT_PTR CAutoUpdateAgent::DownloadBehindDialog(HWND owner)
{
    m_cancel.store(false);
    m_downloadResult.store(0);
    m_downloadEnded.store(false);
    CUpdateDownloadThread download(this);
    if (!download.Start(0)) {
        m_downloadResult.store(kDownloadFailed);
        return kDialogDownloaded;
    }
    INT_PTR result = DoModal(owner ? owner : GetActiveWindow());
    if (result == -1) {
        // No dialog: nobody could watch or cancel the download.
        m_downloadResult.store(kDownloadFailed);
        result = kDialogDownloaded;
        m_cancel.store(true);
    } else if (result != kDialogDownloaded) {
        m_cancel.store(true);
    }
    download.Stop(kStopTimeoutMs);
    // The thread object's destructor waits for a download that outlived the
    // stop, so the file is no longer written once this returns.
    return result;
}

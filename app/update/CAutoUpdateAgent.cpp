#include "app/update/CAutoUpdateAgent.h"

#include <commctrl.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "uikit/resource/ResourceIds.h"
#include "uikit/ui/WindowPlacement.h"
#include "app/update/CUpdateDownloadThread.h"
#include "app/update/UpdateSignature.h"
#include "app/update/UpdateText.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Message;
using namespace tamo::update;

namespace {

constexpr char kAgentName[] = "AutoUpdateAgent";
constexpr INT_PTR kDialogDownloaded = 1;
constexpr INT_PTR kDialogCancelled = 2;
constexpr int kProgressRangeMax = 100;
// Each wait of a transfer; the update text's whole fetch is bounded apart
// (kUpdateTextDeadlineMs), as WinINet bounds no transfer as a whole.
constexpr DWORD kConnectTimeoutMs = 10000;
constexpr DWORD kReceiveTimeoutMs = 15000;
// Where the newest signed version seen is kept in the seen file.
constexpr char kSeenSection[] = "Update";
constexpr char kSeenKey[] = "NewestSeenVersion";
constexpr DWORD kMaxSeenVersionChars = 64;

// The update text as its thread fetches it. Shared with that thread, which
// may outlive the agent when the server holds it past the deadline.
struct TextFetch {
    explicit TextFetch(HINTERNET session) : request(session) {}

    CUpdateRequest request;
    std::vector<char> text = std::vector<char>(kMaxUpdateTextBytes, '\0');
    std::size_t sizeBytes = 0;  // final once the fetch has ended
};

void FetchText(TextFetch& fetch, std::string address)
{
    if (!fetch.request.Open(address))
        return;
    // Up to the limit, however the server splits its answer.
    DWORD read = 0;
    while (fetch.sizeBytes < kMaxUpdateTextBytes &&
           fetch.request.Read(fetch.text.data() + fetch.sizeBytes,
                              static_cast<DWORD>(kMaxUpdateTextBytes - fetch.sizeBytes), read) &&
           read > 0)
        fetch.sizeBytes += read;
}

}  // namespace

CAutoUpdateAgent::CAutoUpdateAgent(std::string seenFile)
    : Dialog(IDD_UPDATE_DOWNLOAD),
      m_seenFile(std::move(seenFile)),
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
        // Any process can post the message; only the download's end counts.
        if (m_downloadEnded.load())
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

bool CAutoUpdateAgent::FetchUpdateText(const std::string& address, std::vector<char>& text)
{
    auto fetch = std::make_shared<TextFetch>(m_internet);
    const ULONGLONG deadline = GetTickCount64() + kUpdateTextDeadlineMs;
    if (!CUpdateRequest::RunOrGiveUp(
            [fetch, address] { FetchText(*fetch, address); },
            [this, deadline] { return m_stopCheck.load() || GetTickCount64() >= deadline; })) {
        // Given up as if the server were unreachable. The thread ends once
        // its broken-off call returns; it holds nothing of the agent.
        BreakOff(fetch->request);
        return false;
    }
    fetch->text.resize(fetch->sizeBytes);
    text = std::move(fetch->text);
    return true;
}

void CAutoUpdateAgent::BreakOff(CUpdateRequest& request)
{
    request.BreakOff();
    m_internet = nullptr;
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

bool CAutoUpdateAgent::NotOlderThanSeen(const std::string& version) const
{
    if (m_seenFile.empty())
        return true;
    char seen[kMaxSeenVersionChars] = {};
    GetPrivateProfileStringA(kSeenSection, kSeenKey, "", seen, kMaxSeenVersionChars, m_seenFile.c_str());
    // A record that is not a version (edited by hand, cut short) counts as none.
    const int order = CompareVersions(version, seen);
    if (order == -1)
        return false;
    if (order == 1 || order == -22)
        WritePrivateProfileStringA(kSeenSection, kSeenKey, version.c_str(), m_seenFile.c_str());
    return true;
}

int CAutoUpdateAgent::Run(const std::string& address, HWND owner)
{
    const int checked = CheckOffer(address);
    return checked == kOfferFound ? OfferAndInstall(owner) : checked;
}

int CAutoUpdateAgent::CheckOffer(const std::string& address)
{
    DWORD connection = 0;
    if (!m_internet || !InternetGetConnectedState(&connection, 0))
        return kNotConnected;

    std::vector<char> text;
    if (!FetchUpdateText(address, text) || text.empty())
        return kUpdateTextFailed;

    UpdateOffer offer;
    if (!ParseUpdateText(text.data(), text.size(), offer))
        return kTokenMissing;
    const std::string ownVersion = OwnVersion();
    if (ownVersion.empty())
        return kOwnVersionUnknown;
    if (CompareVersions(offer.version, ownVersion) != 1)
        return kNotNewer;
    // The text, hash and installer come from the network; only the release
    // key's signature over the version and the hash vouches for them.
    if (!IsSignedUpdate(BuiltInUpdateKey(), offer.version, offer.sha256Hex, offer.signatureHex))
        return kInstallerOpenFailed;
    if (!NotOlderThanSeen(offer.version))
        return kNotNewer;
    m_installerAddress = offer.installerAddress;
    m_installerSha256 = offer.sha256Hex;
    return kOfferFound;
}

int CAutoUpdateAgent::OfferAndInstall(HWND owner)
{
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
    auto request = std::make_shared<CUpdateRequest>(m_internet);
    CUpdateDownloadThread download(this, request);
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
    // A read may wait for a server that sends a byte now and then; the
    // cancel must not wait with it.
    if (m_cancel.load())
        BreakOff(*request);
    download.Stop(kStopTimeoutMs);
    // The thread object's destructor waits for a download that outlived the
    // stop, so the file is no longer written once this returns.
    return result;
}

#pragma once
// The update check: fetches the update text, compares the offered version
// with the program's own, asks the user, downloads the installer behind its
// progress dialog (template 284) and starts it. Single use: construct, Run
// once, destroy, on the user-interface thread; or CheckOffer on a worker
// thread and then, if it found an offer, OfferAndInstall on the
// user-interface thread.
//
// An installer runs only when the release key vouches for it: the update
// text gives its SHA-256 and a signature over the offered version and that
// hash, checked with the key built into the program before the user is
// asked, the version is not older than the newest a signed text offered
// before, and the downloaded bytes match the hash. A download that is
// cancelled, fails or does not match is deleted.
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/update/CInstallerFile.h"
#include "app/update/CUpdateRequest.h"
#include "platform/ui/Dialog.h"

class CAutoUpdateAgent : public tamo::ui::Dialog {
public:
    // Results of Run.
    static constexpr int kInstallerStarted = 0;  // the program must end now
    static constexpr int kNotConnected = 1;
    static constexpr int kInstallerOpenFailed = 2;  // also: an offer the release key did not sign
    static constexpr int kUpdateTextFailed = 3;
    static constexpr int kTokenMissing = 4;
    static constexpr int kDownloadFailed = 5;  // also: bytes that do not match the hash
    static constexpr int kOwnVersionUnknown = 6;
    static constexpr int kNotNewer = 7;
    static constexpr int kDeclined = 8;
    static constexpr int kCancelled = 9;
    // Of CheckOffer only: a signed, newer offer waits for OfferAndInstall.
    static constexpr int kOfferFound = 10;

    // Without a content length the bar moves as if the installer were this long.
    static constexpr DWORD kAssumedInstallerBytes = 0xF00000;
    // A download longer than this is refused: it cannot be a real installer.
    static constexpr unsigned long long kMaxInstallerBytes = 512ull * 1024 * 1024;
    static constexpr DWORD kReadChunkBytes = 4096;
    static constexpr DWORD kStopTimeoutMs = 30000;
    // The whole fetch of the update text, connection to last byte, ends by
    // then: the main window waits for it, and WinINet bounds each wait, not
    // the whole. A text not in by then counts as unreachable.
    static constexpr DWORD kUpdateTextDeadlineMs = 10000;

    // `seenFile` keeps the newest version a signed update text has offered,
    // so that a text older than that (an old signed text served again) is
    // refused; empty keeps nothing.
    explicit CAutoUpdateAgent(std::string seenFile = {});
    ~CAutoUpdateAgent() override;

    // `address` is the full address of the update text. The question and the
    // download dialog are owned by `owner` (the main dialog once it shows).
    int Run(const std::string& address, HWND owner = nullptr);
    // The part of Run that waits for the network and shows nothing: fetches
    // and checks the update text; kOfferFound or Run's result.
    int CheckOffer(const std::string& address);
    // The rest of Run after kOfferFound: asks the user, downloads, starts.
    int OfferAndInstall(HWND owner);
    // From any thread: a CheckOffer under way gives up at once, as if the
    // server were unreachable.
    void StopCheck() { m_stopCheck.store(true); }

    static int CompareVersions(const std::string& a, const std::string& b);

    // Where the installer was or is being downloaded; empty before.
    const std::string& InstallerPath() const { return m_installer.Path(); }

private:
    friend class CUpdateDownloadThread;

    // The update text at `address` (at most kMaxUpdateTextBytes) into
    // `text`; false when it could not be had by kUpdateTextDeadlineMs.
    bool FetchUpdateText(const std::string& address, std::vector<char>& text);
    static std::string OwnVersion();
    // False when `version` is older than the newest one seen before; else
    // keeps it as the newest when it is.
    bool NotOlderThanSeen(const std::string& version) const;
    // Download dialog and thread; the dialog's own result.
    INT_PTR DownloadBehindDialog(HWND owner);
    // Ends `request` at once, also while it waits for the server; the
    // Internet handle goes with it.
    void BreakOff(tamo::update::CUpdateRequest& request);

    std::string m_seenFile;
    HINTERNET m_internet = nullptr;
    std::string m_installerAddress;
    std::string m_installerSha256;
    tamo::update::CInstallerFile m_installer;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_stopCheck{false};
    std::atomic<int> m_downloadResult{0};
    // Shared with the download thread: the dialog window while it exists and
    // whether the download has ended, so that a download finished before the
    // dialog opened still ends it.
    std::atomic<HWND> m_dialogWindow{nullptr};
    std::atomic<bool> m_downloadEnded{false};
};

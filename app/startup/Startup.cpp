#include "app/startup/Startup.h"

#include <shlwapi.h>

#include <cstring>
#include <thread>
#include <vector>

#include "app/maindlg/CKMainDlg.h"
#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "app/settings/InterfaceLanguage.h"
#include "uikit/system/ScreenRect.h"
#include "app/startup/FileAssociation.h"
#include "app/startup/GlobalObjects.h"
#include "uikit/system/SystemUtils.h"
#include "app/update/CAutoUpdateAgent.h"
#include "app/update/CBackgroundUpdateCheck.h"
#include "app/update/UpdateText.h"
#include "board/model/BackgroundPicture.h"
#include "board/model/OlePicture.h"
#include "board/model/PageDefaults.h"
#include "board/stream/ApErrorCodes.h"
#include "platform/hook/PixelHooks.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/MessageLoop.h"
#include "recorder/screen/ScreenServerPassword.h"
#include "remote/server/ScreenServerLauncher.h"

namespace {

// In the user's data folder: the newest version a signed update text offered.
constexpr char kUpdateSeenFileName[] = "update-seen.ini";

std::string UpdateSeenFile()
{
    return Settings().m_dataFolder + kUpdateSeenFileName;
}

}  // namespace

void RegisterFileTypes()
{
    RegisterFileAssociations();
}

void InstallPageDefaults()
{
    SetPageDefaultsSource([] {
        const CAppSettings& settings = Settings();
        PageDefaults defaults;
        defaults.pageName = settings.m_pageName;
        defaults.pageColor = settings.m_pageColor;
        defaults.transparentKeyColor = settings.m_keyColor;
        defaults.boardWidth = g_screenRect.right - g_screenRect.left;
        defaults.boardHeight = g_screenRect.bottom - g_screenRect.top;
        return defaults;
    });
}

void InstallPictureDecoder()
{
    BackgroundPicture::SetDecoderFactory([] { return std::make_unique<OlePicture>(); });
}

LANGID ApplyInterfaceLanguage(const CAppSettings& settings)
{
    LANGID language = settings.m_languageId;
    if (language != 0)
        SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
    else
        language = GetUserUILanguage();

    HMODULE module = settings.LoadLanguageModule(language);
    auto& appModule = tamo::ui::Module();
    if (module && module != appModule.GetResourceInstance()) {
        HINSTANCE previous = appModule.SetResourceInstance(module);
        appModule.AddResourceInstance(module);
        appModule.AddResourceInstance(previous);
    }
    return language;
}

CommandLineRequest ParseCommandLine(const char* commandLine)
{
    CommandLineRequest request;
    if (!commandLine || !*commandLine)
        return request;
    std::vector<char> path(commandLine, commandLine + std::strlen(commandLine) + 1);
    PathUnquoteSpacesA(path.data());
    request.path = path.data();
    if (request.path.empty())
        return request;
    const char* extension = PathFindExtensionA(request.path.c_str());
    if (lstrcmpiA(extension, ".RVZ") == 0)
        request.kind = CommandLineFile::Recording;
    else if (lstrcmpiA(extension, ".WBX") == 0)
        request.kind = CommandLineFile::BoardFile;
    else
        return request;
    if (request.path.size() >= kMaxCommandLinePathBytes)
        request.kind = CommandLineFile::TooLong;
    return request;
}

bool BeginUpdateCheck(CBackgroundUpdateCheck& check, HWND owner, std::function<void(bool goOn)> ended)
{
    const std::string& server = Settings().m_updateServer;
    if (server.empty())
        return false;
    return check.Start(
        tamo::update::UpdateTextAddress(server), owner,
        [ended = std::move(ended)](int result) { ended(result != CAutoUpdateAgent::kInstallerStarted); });
}

namespace {

void PostCommandLineFile(CKMainDlg& dialog, const CommandLineRequest& request)
{
    switch (request.kind) {
        case CommandLineFile::BoardFile:
        case CommandLineFile::Recording:
            dialog.PostOpenFile(
                request.kind == CommandLineFile::Recording ? WM_TAMO_OPEN_RECORDING : WM_TAMO_OPEN_BOARD_FILE,
                request.path);
            break;
        case CommandLineFile::TooLong: {
            // No path that long opens; the board starts empty and the user is told.
            const std::wstring caption = tamo::ui::Module().LoadString(IDS_PRODUCT_NAME);
            const std::wstring text = tamo::ui::Module().LoadString(kErrOpenPathNotFound);
            MessageBoxW(dialog.Handle(), text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
            break;
        }
        case CommandLineFile::None:
            break;
    }
}

}  // namespace

int Run(const char* commandLine, int /*showCommand: the dialog is always shown*/)
{
    CAppSettings& settings = Settings();
    const bool screenServer = IsWindows5OrLater();
    // The line-drawing library's pixels land in the canvases' own buffers,
    // as Window-mode ink over the desktop needs, from here to the end.
    tamo::hook::InstallPixelHooks();

    ApplyInterfaceLanguage(settings);

    auto& appModule = tamo::ui::Module();
    tamo::ui::MessageLoop loop;
    appModule.AddMessageLoop(&loop);

    int result = 0;
    {
        std::thread serverStart;
        CKMainDlg dialog;
        // Ended before the dialog: its worker is joined while the window exists.
        CBackgroundUpdateCheck updateCheck(UpdateSeenFile());
        bool installerStarted = false;
        HWND window = dialog.CreateMainWindow();
        if (window) {
            SetWindowTextW(window, appModule.LoadString(IDS_PRODUCT_NAME).c_str());
            ShowWindow(window, SW_SHOW);
            // A server left by an earlier run is ended before ours starts,
            // once the window shows and beside its first painting: starting
            // a process competes with the window's creation, and nothing
            // before the first window needs the server. Stopping waits only
            // while an old server runs, until it has ended.
            // A recording started meanwhile waits for the server to listen;
            // the end below waits for the start, so the server it stops is
            // one that runs rather than one still starting.
            // The server reads its key once, as it starts: a first start
            // makes the key here, before the server, and the window does
            // not wait for the crypto libraries that sealing it loads.
            if (screenServer) {
                BeginScreenServerStart();
                serverStart = std::thread([folder = settings.m_dataFolder] {
                    LoadOrCreateScreenServerPassword(folder);
                    RunScreenServerStart();
                });
            }
            // Checked once the main dialog shows, off its thread: the user
            // sees the program start and answer whatever the update server
            // does. The command line's file opens once the check is over.
            const CommandLineRequest request = ParseCommandLine(commandLine);
            const bool checking = BeginUpdateCheck(updateCheck, window, [&](bool goOn) {
                if (goOn) {
                    PostCommandLineFile(dialog, request);
                    return;
                }
                // The installer replaces the program: it ends as on Exit,
                // with the usual offer to save a board drawn meanwhile.
                installerStarted = true;
                PostMessageW(window, WM_COMMAND, ID_APP_EXIT, 0);
            });
            if (!checking)
                PostCommandLineFile(dialog, request);
            result = loop.Run();
            if (installerStarted)
                result = 0;
        }
        appModule.RemoveMessageLoop();
        tamo::hook::RemovePixelHooks();
        if (serverStart.joinable())
            serverStart.join();
        if (screenServer)
            StopScreenServer();
    }
    return result;
}

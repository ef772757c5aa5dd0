// The Windows side of CAppSettings: program and data folders, defaults, the
// settings file and the capture-device checks.
#include <windows.h>
#include <shlwapi.h>

#include <fstream>

#include "app/settings/AppSettings.h"
#include "uikit/system/ScreenRect.h"
#include "uikit/system/SystemUtils.h"
#include "recorder/screen/ScreenServerPassword.h"
#include "recorder/screen/UserDataFolder.h"
#include "board/model/FileReplace.h"
#include "board/stream/CApException.h"
#include "recorder/EncDeviceEnum.h"
#include "recorder/EncException.h"

namespace {

constexpr char kSettingsFileName[] = "setting.ini";
constexpr DWORD kModulePathChars = 1024;

constexpr char kUpdateSettingsFileName[] = "update.ini";

// The update server, or empty when the file or the key is missing.
std::string ReadUpdateServer(const std::string& programFolder)
{
    char server[CAppSettings::kMaxPathChars] = {};
    const std::string path = programFolder + kUpdateSettingsFileName;
    GetPrivateProfileStringA("Update", "Server", "", server, sizeof server, path.c_str());
    return server;
}

}  // namespace

void CAppSettings::SetDefaults()
{
    char path[kModulePathChars];
    DWORD length = GetModuleFileNameA(nullptr, path, kModulePathChars);
    if (length >= kModulePathChars)
        length = 0;
    std::string programPath(path, length);
    m_programFolder = programPath.substr(0, programPath.find_last_of('\\') + 1);
    m_dataFolder = UserDataFolder();
    if (m_dataFolder.empty())
        m_dataFolder = m_programFolder;

    BuildLanguageList();

    m_templateFolder = m_programFolder + "Template\\";
    m_movieFolder = m_dataFolder + "Movie\\";
    m_captureFolder = m_dataFolder + "Capture\\";
    m_languageId = 0;
    m_recordNamePattern = WideFromAnsi(m_movieFolder) + L"tamo??.RVZ";

    m_widthSampleWidth = 15;
    m_widthSampleHeight = 15;
    m_widthSampleColor = RGB(0, 0, 0);
    m_penColors[0] = 0x0000FF;
    m_penColors[1] = 0x00FF00;
    m_penColors[2] = 0xFF0000;
    m_penColors[3] = 0xFFFFFF;
    m_penWidths[0] = 1;
    m_penWidths[1] = 3;
    m_penWidths[2] = 5;
    m_pageColor = 0x0F5000;
    m_keyColor = 0xFFFDFE;
    m_pageName = L"New Page";
    m_audioEnabled = true;
    m_cameraEnabled = false;
    m_videoWidth = 176;
    m_videoHeight = 144;
    m_pageLimit = 1024;
    m_fullPressure = 255;
    m_annotationTimerMs = 20000;

    g_screenRect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

const std::string& CAppSettings::ScreenServerPassword()
{
    if (m_screenServerPassword.empty())
        m_screenServerPassword = LoadOrCreateScreenServerPassword(m_dataFolder);
    return m_screenServerPassword;
}

void CAppSettings::Load()
{
    SetDefaults();
    m_updateServer = ReadUpdateServer(m_programFolder);
    {
        std::ifstream file(m_dataFolder + kSettingsFileName, std::ios::binary);
        if (!file)
            file.open(m_programFolder + kSettingsFileName, std::ios::binary);
        if (!file)
            return;  // first start: the defaults stand, no device checks
        try {
            ReadCompressed(file);
        } catch (...) {
            // Damaged content: the fields read so far stay, the rest keep defaults.
        }
    }
    // Without a usable device enumerator no device can be recorded from, so
    // the switches go off and the start goes on.
    try {
        CheckAudioDevice();
    } catch (const morvu::CEncException&) {
        m_audioEnabled = false;
    }
    try {
        CheckVideoDevice();
    } catch (const morvu::CEncException&) {
        m_cameraEnabled = false;
    }
}

void CAppSettings::Save() const
{
    const std::string path = m_dataFolder + kSettingsFileName;
    // A fresh file in the same folder, so the rename below cannot cross
    // volumes and the name is ours alone. It is flushed to disk before it
    // replaces the settings file.
    const std::string temporary = CreateTemporaryFileBeside(path);
    if (temporary.empty())
        return;
    bool written = false;
    try {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file) {
            WriteCompressed(file);
            file.close();
            written = !file.fail();
        }
    } catch (const CApException&) {
    }
    if (!written || !FlushFileToDisk(temporary) || !ReplaceFileWith(temporary, path))
        RemoveFileQuietly(temporary);
}

std::wstring CAppSettings::NextRecordingFileName() const
{
    return NextRecordingFileName(
        [](const std::wstring& name) { return PathFileExistsW(name.c_str()) != FALSE; });
}

void CAppSettings::CheckAudioDevice()
{
    morvu::CEncAudioDeviceEnum devices;
    devices.Enumerate();
    ChooseCaptureDevice(devices.Names(), m_audioDevice, m_audioEnabled);
}

void CAppSettings::CheckVideoDevice()
{
    morvu::CEncVideoDeviceEnum devices;
    devices.Enumerate();
    ChooseCaptureDevice(devices.Names(), m_videoDevice, m_cameraEnabled);
}

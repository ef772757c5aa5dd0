// The settings on Windows: defaults, "setting.ini" in the user's data folder
// (and an older one beside the program), the device checks (Wine offers no
// capture devices) and recording names on disk. Runs as one process, since
// the tests share the settings file.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/settings/AppSettings.h"
#include "uikit/system/ScreenRect.h"
#include "app/settings/VideoCaptureSizes.h"
#include "uikit/system/SystemUtils.h"
#include "board/stream/CApException.h"
#include "recorder/screen/ScreenServerPassword.h"
#include "tests/fixtures/capture/RegisterTestSources.h"
#include "tests/fixtures/capture/TestSourceIds.h"

namespace {

// Runs CAppSettings against real files, COM devices and environment values, checking what a later
// Load gives back. SettingsFileTest points APPDATA at a folder beside the test program and deletes
// both settings files around its tests, so these begin like a first start. RecordingNamesOnDisk
// works in a temporary folder of its own and sets just the name pattern, without Load. The plain
// tests at the end have no fixture and set up COM or APPDATA themselves. The path helpers return
// folders with a trailing backslash, so file names are appended directly.
std::string ProgramFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    // Keeps the last backslash: for "C:\t\app.exe" it is at index 4, so the first 5 characters,
    // "C:\t\", are returned.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// The test's own %APPDATA%, so no other test's settings leak in.
std::string AppDataFolder()
{
    return ProgramFolder() + "settings-test-appdata\\";
}

// Gives the path without creating the folder; the first-start test relies on Load to make it.
std::string DataFolder()
{
    return AppDataFolder() + "TamoPresenter\\";
}

std::string SettingsPath()
{
    return DataFolder() + "setting.ini";
}

std::string LegacySettingsPath()
{
    return ProgramFolder() + "setting.ini";
}

// Binary mode keeps line-end translation out of the comparison. A file that can't be opened gives
// an empty string, the same as an empty file.
std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Counts the directory entries matching a wildcard pattern. FindFirstFileA already delivers the
// first match, so the loop counts before it asks for the next one; no match at all ends early with
// 0.
int CountFiles(const std::string& pattern)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do
        ++count;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Device enumeration needs COM on this thread. TearDown has the matching CoUninitialize,
        // so a test that ends COM itself must start it again.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // The machine's capture devices are the test sources.
        ASSERT_EQ(testsources::RegisterTestSources(TAMO_FIXTURES_DIR), S_OK);
        // The result is ignored because the folder usually exists already from an earlier test.
        CreateDirectoryA(AppDataFolder().c_str(), nullptr);
        SetEnvironmentVariableA("APPDATA", AppDataFolder().c_str());
        // A file left by a run that was cut short would otherwise be loaded in place of the
        // defaults.
        DeleteFileA(SettingsPath().c_str());
        DeleteFileA(LegacySettingsPath().c_str());
    }
    void TearDown() override
    {
        DeleteFileA(SettingsPath().c_str());
        DeleteFileA(LegacySettingsPath().c_str());
        CoUninitialize();
    }
};

TEST_F(SettingsFileTest, FirstStartTakesDefaults)
{
    CAppSettings s;
    s.Load();
    const std::string folder = ProgramFolder();
    const std::string data = DataFolder();
    EXPECT_EQ(s.m_programFolder, folder);
    // Writable state goes to the user's profile, made on first start.
    EXPECT_EQ(s.m_dataFolder, data);
    EXPECT_NE(GetFileAttributesA(data.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(s.m_movieFolder, data + "Movie\\");
    EXPECT_EQ(s.m_templateFolder, folder + "Template\\");
    EXPECT_EQ(s.m_captureFolder, data + "Capture\\");
    EXPECT_EQ(s.m_recordNamePattern, std::wstring(data.begin(), data.end()) + L"Movie\\tamo??.RVZ");
    // No file, so no device check: sound stays on with no device named.
    EXPECT_TRUE(s.m_audioEnabled);
    EXPECT_FALSE(s.m_cameraEnabled);
    EXPECT_TRUE(s.m_audioDevice.empty());
    // Colours are COLORREF values, with red in the lowest byte: 0x0000FF is pure red, and the
    // page's 0x0F5000 is red 0x00, green 0x50, blue 0x0F.
    EXPECT_EQ(s.m_penColors[0], 0x0000FFu);
    EXPECT_EQ(s.m_penWidths[2], 5u);
    EXPECT_EQ(s.m_pageColor, 0x0F5000u);
    EXPECT_EQ(s.m_keyColor, 0xFFFDFEu);
    EXPECT_EQ(s.m_pageName, L"New Page");
    EXPECT_EQ(s.m_videoWidth, 176);
    EXPECT_EQ(s.m_annotationTimerMs, 20000);
    EXPECT_EQ(g_screenRect.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(g_screenRect.bottom, GetSystemMetrics(SM_CYSCREEN));
    ASSERT_FALSE(s.m_languages.empty());
    EXPECT_EQ(s.m_languages[0].langId, 0x0409);
    // rfind with position 0 can match only at the start, so this checks that the module path
    // begins with the program's folder.
    EXPECT_EQ(s.m_languages[0].moduleFile.rfind(folder, 0), 0u);
}

TEST_F(SettingsFileTest, SaveThenLoadRestoresFieldsAndChecksDevices)
{
    CAppSettings saved;
    saved.Load();
    // The values differ from the defaults (width 320 against 176, for example), so finding them
    // after Load shows that they came from the file.
    saved.m_languageId = 0x0407;
    saved.m_penColors[1] = 0x123456;
    saved.m_pageColor = 0x654321;
    saved.m_pageName = L"Blatt";
    saved.m_audioEnabled = true;
    saved.m_cameraEnabled = true;
    saved.m_audioDevice = L"Gone Microphone";
    saved.m_videoDevice = L"Gone Camera";
    saved.m_videoWidth = 320;
    saved.m_recordNamePattern = L"C:\\Lessons\\x?.RVZ";
    // The list is kept newest first: adding one.WBX and then two.WBX must load as two, one.
    saved.AddRecentFile("C:\\one.WBX");
    saved.AddRecentFile("C:\\two.WBX");
    saved.Save();
    EXPECT_EQ(CountFiles(DataFolder() + "set*.tmp"), 0);

    CAppSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.m_languageId, 0x0407);
    EXPECT_EQ(loaded.m_penColors[1], 0x123456u);
    EXPECT_EQ(loaded.m_pageColor, 0x0F5000u);  // always the default
    EXPECT_EQ(loaded.m_pageName, L"Blatt");
    EXPECT_EQ(loaded.m_videoWidth, 320);
    EXPECT_EQ(loaded.m_recordNamePattern, L"C:\\Lessons\\x?.RVZ");
    EXPECT_EQ(loaded.m_recentFiles, (std::vector<std::string>{"C:\\two.WBX", "C:\\one.WBX"}));
    // The devices named are gone; the test sources are there and take their place.
    EXPECT_TRUE(loaded.m_audioEnabled);
    EXPECT_TRUE(loaded.m_cameraEnabled);
    EXPECT_EQ(loaded.m_audioDevice, testsources::kToneName);
    EXPECT_EQ(loaded.m_videoDevice, testsources::kCameraName);
}

// An older installation kept the file beside the program: it is read while the
// user's data folder has none, and every save goes to the data folder.
TEST_F(SettingsFileTest, FileBesideTheProgramIsReadAndSavesGoToTheDataFolder)
{
    CAppSettings old;
    old.SetDefaults();
    old.m_pageName = L"Old";
    {
        // The inner block closes the stream, so the bytes are on disk before FileBytes and Load
        // read them.
        std::ofstream file(LegacySettingsPath(), std::ios::binary);
        old.WriteCompressed(file);
    }
    const std::string legacy = FileBytes(LegacySettingsPath());

    CAppSettings s;
    s.Load();
    EXPECT_EQ(s.m_pageName, L"Old");
    s.m_pageName = L"New";
    s.Save();
    EXPECT_EQ(FileBytes(LegacySettingsPath()), legacy) << "the program's folder is not written";
    CAppSettings loaded;
    // Both files exist now, "Old" beside the program and "New" in the data folder, so the name
    // loaded tells which one was used.
    loaded.Load();
    EXPECT_EQ(loaded.m_pageName, L"New") << "the data folder's file comes first";
}

TEST_F(SettingsFileTest, FailingDeviceEnumerationTurnsSwitchesOff)
{
    CAppSettings saved;
    saved.SetDefaults();
    saved.m_cameraEnabled = true;
    // The device check needs a settings file to be there; without one Load would leave sound on,
    // as on a first start.
    saved.Save();
    CoUninitialize();  // the device enumerator cannot be created now
    CAppSettings loaded;
    EXPECT_NO_THROW(loaded.Load());
    EXPECT_FALSE(loaded.m_audioEnabled);
    EXPECT_FALSE(loaded.m_cameraEnabled);
    // Restores the COM initialization that TearDown will release.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

TEST_F(SettingsFileTest, FailedSaveKeepsThePreviousFile)
{
    CAppSettings s;
    s.SetDefaults();
    s.m_pageName = L"First";
    s.Save();
    const std::string before = FileBytes(SettingsPath());
    // A missing file also reads as empty, so without this check two failed reads would compare
    // equal later.
    ASSERT_FALSE(before.empty());

    // Held open without delete sharing, the file cannot be replaced.
    HANDLE held = CreateFileA(SettingsPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    s.m_pageName = L"Second";
    s.Save();
    // Released before the checks, since TearDown could not delete the file while this handle is
    // open.
    CloseHandle(held);

    EXPECT_EQ(FileBytes(SettingsPath()), before);
    EXPECT_EQ(CountFiles(DataFolder() + "set*.tmp"), 0);
    CAppSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.m_pageName, L"First");
}

TEST_F(SettingsFileTest, DamagedFileKeepsDefaultsForTheRest)
{
    {
        std::ofstream file(SettingsPath(), std::ios::binary);
        // Plain text instead of what WriteCompressed produces; Load must neither throw nor change
        // the defaults.
        file << "not a settings file";
    }
    CAppSettings s;
    EXPECT_NO_THROW(s.Load());
    EXPECT_EQ(s.m_pageName, L"New Page");
    EXPECT_EQ(s.m_videoWidth, 176);
}

class RecordingNamesOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string file;
        ASSERT_TRUE(MakeTempFileName(file));
        DeleteFileA(file.c_str());
        // Adding ".d\" to the unique temporary name gives a folder name. CreateDirectoryA fails if
        // that folder exists, so a test that gets past it starts with all the names free.
        m_folder = file + ".d\\";
        ASSERT_TRUE(CreateDirectoryA(m_folder.c_str(), nullptr));
        m_settings.m_recordNamePattern = std::wstring(m_folder.begin(), m_folder.end()) + L"tamo??.RVZ";
    }
    void TearDown() override
    {
        // RemoveDirectoryA removes only an empty folder, so each name a test could have created is
        // deleted first; deleting one that doesn't exist does no harm.
        for (int i = 0; i < 100; ++i)
            DeleteFileA(Name(i).c_str());
        RemoveDirectoryA(m_folder.c_str());
    }
    std::string Name(int number) const
    {
        char name[16];
        snprintf(name, sizeof name, "tamo%02d.RVZ", number);
        return m_folder + name;
    }
    // The temporary stream is closed at the end of the statement, so the file exists once Touch
    // returns.
    void Touch(int number) const { std::ofstream(Name(number)) << "x"; }
    // Widens character by character, as SetUp does for the pattern, which suits ASCII paths.
    std::wstring Expected(int number) const
    {
        std::string name = Name(number);
        return std::wstring(name.begin(), name.end());
    }

    std::string m_folder;
    CAppSettings m_settings;
};

TEST_F(RecordingNamesOnDisk, TakesTheFirstNameWithoutAFile)
{
    EXPECT_EQ(m_settings.NextRecordingFileName(), Expected(0));
    for (int i = 0; i < 5; ++i)
        Touch(i);
    // With 00 to 04 on disk, the first free number is 5.
    EXPECT_EQ(m_settings.NextRecordingFileName(), Expected(5));
}

TEST_F(RecordingNamesOnDisk, AllNamesTakenIsAnError)
{
    // Two digits allow 100 names, 00 to 99, so this leaves none free.
    for (int i = 0; i < 100; ++i)
        Touch(i);
    try {
        m_settings.NextRecordingFileName();
        // Reached only if the call returns a name instead of throwing.
        FAIL() << "an existing recording was handed back";
    } catch (const CApException& e) {
        EXPECT_EQ(e.code, 26019);
    }
}

TEST(VideoCaptureSizes, TestCameraOffersItsSizesInOrder)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(testsources::RegisterTestSources(TAMO_FIXTURES_DIR), S_OK);
    std::vector<std::pair<std::int32_t, std::int32_t>> sizes;
    EnumVideoCaptureSizes("Tamo Test Camera", sizes);
    // Comparing whole vectors checks the order too, and that no size is missing or repeated.
    EXPECT_EQ(sizes,
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{160, 120}, {320, 240}, {640, 480}}));
    CoUninitialize();
}

TEST(VideoCaptureSizes, UnknownOrEmptyNameGivesEmptyList)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Starts with an entry, so an empty list afterwards shows that the call cleared it rather than
    // left it alone.
    std::vector<std::pair<std::int32_t, std::int32_t>> sizes = {{1, 1}};
    EnumVideoCaptureSizes("No Such Camera", sizes);
    EXPECT_TRUE(sizes.empty());
    sizes = {{1, 1}};
    EnumVideoCaptureSizes("", sizes);
    EXPECT_TRUE(sizes.empty());
    EnumVideoCaptureSizes(nullptr, sizes);
    EXPECT_TRUE(sizes.empty());
    CoUninitialize();
}

TEST(ScreenServerPassword, TheSettingsHoldItInTheDataFolder)
{
    // Repeats the fixture's APPDATA redirection, so this test also works when run by itself.
    CreateDirectoryA(AppDataFolder().c_str(), nullptr);
    SetEnvironmentVariableA("APPDATA", AppDataFolder().c_str());
    CAppSettings settings;
    settings.Load();
    EXPECT_EQ(settings.ScreenServerPassword().size(), kScreenServerPasswordChars);
    // Reads the password a second time, straight from the data folder; a password made anew on
    // each call would not match the one the settings hold.
    EXPECT_EQ(settings.ScreenServerPassword(), LoadScreenServerPassword(DataFolder()));
}

}  // namespace

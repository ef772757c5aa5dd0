// Start-up steps that need no main window: the command line, the order of
// the global objects, the interface language and the screen-capture module.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "StartupTestSupport.h"
#include "app/settings/AppSettings.h"
#include "uikit/system/ScreenRect.h"
#include "board/model/BackgroundPicture.h"
#include "board/model/BoardPage.h"
#include "board/model/PageDefaults.h"
#include "board/stream/CApException.h"
#include "app/startup/GlobalObjects.h"
#include "app/startup/Startup.h"
#include "platform/ui/AppModule.h"
#include "remote/server/ScreenServerLauncher.h"
#include "tests/support/ServerSlot.h"

using namespace tamo::test;

namespace {

// A 3 by 2 red GIF.
const unsigned char kTinyGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0xF0,
                                  0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x03,
                                  0x00, 0x02, 0x00, 0x00, 0x02, 0x02, 0x84, 0x5F, 0x00, 0x3B};

TEST(ParseCommandLine, ExtensionDecidesWithoutRegardToCase)
{
    struct Case {
        std::string commandLine;
        CommandLineFile kind;
        std::string path;
    };
    // The last two cases stand on either side of the length limit: 3 characters of drive, 2040 of
    // name and 4 of extension make 2047, which is accepted; one more letter makes 2048 and
    // TooLong. Even then the path is expected whole, not cut.
    const Case cases[] = {
        {"\"C:\\My Boards\\lesson one.wbx\"", CommandLineFile::BoardFile, "C:\\My Boards\\lesson one.wbx"},
        {"C:\\rec\\take.RVZ", CommandLineFile::Recording, "C:\\rec\\take.RVZ"},
        {"\"C:\\rec\\take.rvz\"", CommandLineFile::Recording, "C:\\rec\\take.rvz"},
        {"C:\\notes.txt", CommandLineFile::None, "C:\\notes.txt"},
        {"C:\\folder.wbx\\noextension", CommandLineFile::None, "C:\\folder.wbx\\noextension"},
        {"", CommandLineFile::None, ""},
        {"\"\"", CommandLineFile::None, ""},
        {"C:\\" + std::string(2047 - 7, 'a') + ".wbx", CommandLineFile::BoardFile,
         "C:\\" + std::string(2040, 'a') + ".wbx"},
        {"C:\\" + std::string(2048 - 7, 'a') + ".wbx", CommandLineFile::TooLong,
         "C:\\" + std::string(2041, 'a') + ".wbx"},
    };
    for (const Case& c : cases) {
        // Only the first 40 characters are traced, or a failure in the long cases would print some
        // two thousand letters.
        SCOPED_TRACE(c.commandLine.substr(0, 40));
        const CommandLineRequest request = ParseCommandLine(c.commandLine.c_str());
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.path, c.path);
    }
    EXPECT_EQ(ParseCommandLine(nullptr).kind, CommandLineFile::None);
}

TEST(PageDefaultsFromSettings, NewPagesFollowTheSettingsAsTheyStandNow)
{
    // Installed before the settings change, so the values below can only arrive if the source
    // reads them at each call.
    InstallPageDefaults();
    CAppSettings& settings = Settings();
    const RECT savedScreen = g_screenRect;
    settings.m_pageName = L"Lesson";
    settings.m_pageColor = 0x123456;
    settings.m_keyColor = 0xFEFDFC;
    g_screenRect = {0, 0, 1280, 800};
    PageDefaults defaults = CurrentPageDefaults();
    EXPECT_EQ(defaults.pageName, L"Lesson");
    EXPECT_EQ(defaults.pageColor, 0x123456u);
    EXPECT_EQ(defaults.transparentKeyColor, 0xFEFDFCu);
    EXPECT_EQ(defaults.boardWidth, 1280);
    EXPECT_EQ(defaults.boardHeight, 800);

    // The second call must see the new name without another install.
    settings.m_pageName = L"Changed";
    EXPECT_EQ(CurrentPageDefaults().pageName, L"Changed");
    // The checks above are EXPECTs, which do not leave the test, so the screen rectangle is put
    // back and the source emptied even after a failed one.
    g_screenRect = savedScreen;
    SetPageDefaultsSource({});
}

TEST(PictureDecoderAtStart, BackgroundPicturesLoadWithTheirSize)
{
    // Before the start-up step a picture is no picture; after it the page
    // takes the picture's size, as the program's start-up installs it.
    const std::string gif(reinterpret_cast<const char*>(kTinyGif), sizeof kTinyGif);
    // Cleared first, so that a decoder installed earlier in the same process cannot make the load
    // succeed.
    BackgroundPicture::SetDecoderFactory(nullptr);
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    EXPECT_THROW(page->LoadBackgroundBytes(gif), CApException);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    InstallPictureDecoder();
    // The same page is used again: the load that threw must leave it able to take a picture.
    page->LoadBackgroundBytes(gif);
    int32_t width = 0;
    int32_t height = 0;
    page->GetSize(width, height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    BackgroundPicture::SetDecoderFactory(nullptr);
    CoUninitialize();
}

TEST(GlobalObjects, FailingConstructionDoesNotStopTheOthers)
{
    // Static, so the step lambdas reach it without a capture; it outlives a run of the test and is
    // therefore cleared before each use.
    static std::string order;
    order.clear();
    // One step throws a standard exception and the other a bare int, so a handler for
    // std::exception alone would let the second escape. The order "14" shows that the fourth step
    // still ran after both.
    const GlobalObjectStep steps[] = {
        {"first", [] { order += "1"; }},
        {"tablet", [] { throw std::runtime_error("no tablet driver"); }},
        {"odd", [] { throw 42; }},
        {"last", [] { order += "4"; }},
    };
    EXPECT_EQ(ConstructGlobalObjects(steps, 4), 2);
    EXPECT_EQ(order, "14");
}

// The language module is switched in and out around each test.
class InterfaceLanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The module object is shared by the whole process, so it is initialised only when no
        // earlier test has done so.
        if (!tamo::ui::Module().GetModuleInstance())
            tamo::ui::Module().Init(GetModuleHandleW(nullptr));
        m_programModule = tamo::ui::Module().GetResourceInstance();
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        // The English entry names the running test program itself and the German one a separate
        // DLL, which gives the tests one language that needs a switch and one that needs none.
        m_settings.m_languages = {{0x0409, "English", Narrow(path)},
                                  {0x0407, "Deutsch", "TamoPresenterDE.dll"}};
    }
    void TearDown() override
    {
        auto& module = tamo::ui::Module();
        // The handle returned here is taken for the language module. Both it and the program's are
        // removed, so that no entry is left over for the next test, one of which counts the search
        // order. If no switch took place, both calls name the same handle.
        HINSTANCE language = module.SetResourceInstance(m_programModule);
        module.RemoveResourceInstance(language);
        module.RemoveResourceInstance(m_programModule);
    }

    HINSTANCE m_programModule = nullptr;
    CAppSettings m_settings;
};

TEST_F(InterfaceLanguageTest, StoredLanguageModuleServesItsStringsAndTheProgramTheRest)
{
    m_settings.m_languageId = 0x0407;
    EXPECT_EQ(ApplyInterfaceLanguage(m_settings), 0x0407);

    auto& module = tamo::ui::Module();
    EXPECT_NE(module.GetResourceInstance(), m_programModule);
    // Text 128 comes from the German module; 26007 is found only by falling back to the program's
    // resources.
    EXPECT_EQ(module.LoadString(128), L"TamoPresenter (Deutsch)");
    EXPECT_EQ(module.LoadString(26007), L"Only the program has this text.");
    EXPECT_EQ(LANGIDFROMLCID(GetThreadLocale()), 0x0407);
    // The locale belongs to the thread and TearDown does not touch it, so it is set to English
    // here for the tests that follow.
    SetThreadLocale(MAKELCID(0x0409, SORT_DEFAULT));
}

TEST_F(InterfaceLanguageTest, ProgramLanguageLeavesTheResourceModuleAlone)
{
    m_settings.m_languageId = 0x0409;
    ApplyInterfaceLanguage(m_settings);
    auto& module = tamo::ui::Module();
    EXPECT_EQ(module.GetResourceInstance(), m_programModule);
    EXPECT_EQ(module.ResourceSearchOrder().size(), 1u);
}

TEST_F(InterfaceLanguageTest, LanguageWithoutModuleKeepsTheProgramsResources)
{
    // French is not among the two languages of SetUp, so no module can be found for it.
    m_settings.m_languageId = 0x040C;
    ApplyInterfaceLanguage(m_settings);
    EXPECT_EQ(tamo::ui::Module().GetResourceInstance(), m_programModule);
    EXPECT_EQ(m_settings.m_languageId, 0x040C) << "the stored choice stays";
}

bool InstanceMutexExists()
{
    // Opening, unlike creating, never brings the mutex into being. The handle must be closed at
    // once, since an open one keeps the name alive and a stopped server would still seem to run.
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, morvu::kScreenServerMutex);
    if (!mutex)
        return false;
    CloseHandle(mutex);
    return true;
}

TEST(ScreenServer, StartsByFullPathAndStopsWithKill)
{
    // A folder with a blank in its name: the path is quoted.
    const std::wstring folder = FreshFolder(L"screen server");
    CopyInto(FixturePath(L"deskfeed.mod"), folder, L"deskfeed.mod");
    const std::string module = Narrow(folder) + "deskfeed.mod";

    ASSERT_TRUE(tamo::test::WaitForServerSlot(morvu::kScreenServerMutex, tamo::test::kServerSlotWaitMs))
        << "another screen server keeps running";
    ASSERT_TRUE(StartScreenServer(module));
    ULONGLONG waited = GetTickCount64();
    // A successful start does not yet mean the mutex exists, so it is polled for up to 5 seconds.
    while (!InstanceMutexExists() && GetTickCount64() - waited < 5000)
        Sleep(20);
    ASSERT_TRUE(InstanceMutexExists());

    const ULONGLONG before = GetTickCount64();
    EXPECT_TRUE(StopScreenServer(module, morvu::kScreenServerStopWaitMs));
    EXPECT_LT(GetTickCount64() - before, 5000u);
    EXPECT_FALSE(InstanceMutexExists());
}

TEST(ScreenServer, StopHasDeliveredTheKillWhenItReturns)
{
    // A module stand-in: holds the instance mutex and lets it go once its
    // kill event is set. A kill that landed after Stop returned would end
    // the server started right after it.
    HANDLE kill = CreateEventA(nullptr, TRUE, FALSE, morvu::kScreenServerKillEvent);
    ASSERT_NE(kill, nullptr);
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The thread creates the mutex itself, because only the thread that owns a mutex can release
    // it.
    std::thread module([kill, held] {
        HANDLE mutex = CreateMutexA(nullptr, TRUE, morvu::kScreenServerMutex);
        SetEvent(held);
        WaitForSingleObject(kill, 20000);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    // Without this wait Stop could run before the mutex exists and find nothing to end.
    ASSERT_EQ(WaitForSingleObject(held, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(StopScreenServer(Narrow(FixturePath(L"deskfeed.mod")), morvu::kScreenServerStopWaitMs));
    // A zero timeout reads the event as it stands now, so a kill still on its way counts as a
    // failure.
    EXPECT_EQ(WaitForSingleObject(kill, 0), WAIT_OBJECT_0);
    // Set once more so that the thread ends, and join returns promptly, even if Stop never set it.
    SetEvent(kill);
    module.join();
    CloseHandle(held);
    CloseHandle(kill);
}

TEST(ScreenServer, StopWithNoModuleRunningAsksNothing)
{
    // Without an instance there is nothing to end: no "-kill" is started
    // (it would cost a process start before the window shows), so an event
    // of the kill's name stays as it was.
    HANDLE kill = CreateEventA(nullptr, TRUE, FALSE, morvu::kScreenServerKillEvent);
    ASSERT_NE(kill, nullptr);
    EXPECT_TRUE(StopScreenServer(Narrow(FixturePath(L"deskfeed.mod")), morvu::kScreenServerStopWaitMs));
    // A timeout is the good result here: the event is still unset.
    EXPECT_EQ(WaitForSingleObject(kill, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(kill);
}

TEST(ScreenServer, StartFailsQuietlyForAMissingModule)
{
    EXPECT_FALSE(StartScreenServer(Narrow(FreshFolder(L"no screen server")) + "deskfeed.mod"));
    EXPECT_FALSE(StartScreenServer(std::string()));
}

TEST(ScreenServer, StopWithNothingRunningReturnsAtOnce)
{
    const ULONGLONG before = GetTickCount64();
    // Nothing to stop counts as success, even with a path that leads to no module.
    EXPECT_TRUE(StopScreenServer("C:\\nowhere\\deskfeed.mod", morvu::kScreenServerStopWaitMs));
    EXPECT_LT(GetTickCount64() - before, 1000u);
}

TEST(ScreenServer, StopReturnsAtOnceWhenTheMutexNameIsTakenByAnotherObject)
{
    // An event squatting on the name makes CreateMutex fail outright.
    HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, morvu::kScreenServerMutex);
    ASSERT_NE(squatter, nullptr);
    const ULONGLONG before = GetTickCount64();
    EXPECT_TRUE(StopScreenServer("C:\\nowhere\\deskfeed.mod", morvu::kScreenServerStopWaitMs));
    const ULONGLONG elapsed = GetTickCount64() - before;
    CloseHandle(squatter);
    EXPECT_LT(elapsed, 1000u);
}

TEST(ScreenServer, WaitForAModuleThatNeverEndsIsBounded)
{
    // This process holds the instance mutex and ignores "-kill".
    HANDLE mutex = CreateMutexA(nullptr, TRUE, morvu::kScreenServerMutex);
    ASSERT_NE(mutex, nullptr);
    const ULONGLONG before = GetTickCount64();
    EXPECT_FALSE(StopScreenServer("C:\\nowhere\\deskfeed.mod", 600));
    const ULONGLONG elapsed = GetTickCount64() - before;
    CloseHandle(mutex);
    // Checked from both sides: the full 600 ms must be granted, yet the call must come back well
    // before 3 seconds.
    EXPECT_GE(elapsed, 600u);
    EXPECT_LT(elapsed, 3000u);
}

}  // namespace

// The component check against stand-in components in a folder of their own,
// with the program's own string table for the messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "StartupTestSupport.h"
#include "app/startup/ComponentCheck.h"
#include "uikit/system/SystemUtils.h"

using namespace tamo::test;

namespace {

// What the message callback of the check recorded. The caption and text are those of the last box
// only, so a test also compares the count to prove that no other box came before it.
struct Shown {
    int boxes = 0;
    std::string caption;
    std::string text;
};

class ComponentCheckTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so all its tests share one module handle,
    // which TearDownTestSuite releases. The program is mapped as data: its string resources can be
    // read, but none of its code runs.
    static void SetUpTestSuite()
    {
        RegisterFilterFixtures();
        m_messages = LoadLibraryExW(ProgramPath().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() { FreeLibrary(m_messages); }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no check is made with a
        // null module.
        ASSERT_NE(m_messages, nullptr);
        CoInitialize(nullptr);
    }
    void TearDown() override { CoUninitialize(); }

    // Runs the check on a folder, by default with the program's own table, and passes on its
    // result: 0 when every row passes, 1 when one fails. The callback takes the place of a message
    // box and adds to m_shown without clearing it, so a test that checks more than once must reset
    // it in between.
    int Check(const std::wstring& folder, const ComponentInfo* rows = g_componentTable,
              std::size_t count = kComponentCount)
    {
        return CheckComponentsIn(Narrow(folder), m_messages, rows, count,
                                 [this](const std::string& c, const std::string& t) {
                                     ++m_shown.boxes;
                                     m_shown.caption = c;
                                     m_shown.text = t;
                                 });
    }

    static HMODULE m_messages;
    // Starts empty in each test, because GoogleTest builds a new fixture object for every one.
    Shown m_shown;
};

HMODULE ComponentCheckTest::m_messages = nullptr;

TEST_F(ComponentCheckTest, EveryComponentInPlacePassesSilently)
{
    const std::wstring folder = FreshFolder(L"components-complete");
    StageProgram(folder);
    EXPECT_EQ(Check(folder), 0);
    EXPECT_EQ(m_shown.boxes, 0);
}

// Each case prepares a complete folder and then spoils it; the first
// failing row is the one reported, in an error box captioned "Error".
struct Spoiled {
    // Serves as both the folder's name and the trace label, so it must be unique and valid in a
    // path.
    const wchar_t* name;
    std::function<void(const std::wstring& folder)> spoil;
    const char* text;
};

TEST_F(ComponentCheckTest, FirstFailingRowIsReported)
{
    const Spoiled cases[] = {
        {L"no-deskfeed",
         [](const std::wstring& folder) {
             DeleteFileW((folder + L"deskfeed.mod").c_str());
             DeleteFileW((folder + L"colorconvert.ax").c_str());  // a later failure stays unreported
         },
         "Program file \"deskfeed.mod\" is either corrupt or missing. \nPlease reinstall player or contact "
         "with technical "
         "support."},
        {L"old-reader",
         [](const std::wstring& folder) {
             // The file is present under the right name, so only its version can fail the row.
             CopyInto(FixturePath(L"old\\streamreader.ax"), folder, L"streamreader.ax");
         },
         "Incorrect component version: streamreader.ax.  Please reinstall program."},
        {L"reader-without-version",
         [](const std::wstring& folder) {
             CopyInto(FixturePath(L"Penstroke.dll"), folder, L"streamreader.ax");
         },
         "Incorrect component version: streamreader.ax.  Please reinstall program."},
        {L"no-filter-file",
         [](const std::wstring& folder) { DeleteFileW((folder + L"skyletfilter.ax").c_str()); },
         "Program file \"skyletfilter.ax\" is either corrupt or missing. \nPlease reinstall player or "
         "contact with "
         "technical support."},
    };
    for (const Spoiled& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        // Without this reset the second case would count 2 boxes.
        m_shown = {};
        const std::wstring folder = FreshFolder(c.name);
        StageProgram(folder);
        c.spoil(folder);
        EXPECT_EQ(Check(folder), 1);
        EXPECT_EQ(m_shown.boxes, 1);
        EXPECT_EQ(m_shown.caption, "Error");
        EXPECT_EQ(m_shown.text, c.text);
    }
}

TEST_F(ComponentCheckTest, LibraryThatDoesNotLoadShowsTheSystemReason)
{
    const std::wstring folder = FreshFolder(L"broken-penstroke");
    StageProgram(folder);
    // CREATE_ALWAYS empties the staged library, so the file still exists but holds no loadable
    // image. It is opened without sharing and must be closed before the check can read it.
    HANDLE file = CreateFileW((folder + L"Penstroke.dll").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    DWORD written = 0;
    // 13 is the length of the text without its terminating null.
    WriteFile(file, "not a library", 13, &written, nullptr);
    CloseHandle(file);

    EXPECT_EQ(Check(folder), 1);
    const std::string prefix =
        "Program file \"Penstroke.dll\" is corrupt. Player cannot load it into memory.\nPlease reinstall "
        "player or "
        "contact with technical support.\nDetail message: ";
    // A search backwards from position 0 can match only at the start, so this tests for a prefix.
    // The rest is the system's wording, which varies, so only its presence is checked.
    ASSERT_EQ(m_shown.text.rfind(prefix, 0), 0u) << m_shown.text;
    EXPECT_GT(m_shown.text.size(), prefix.size()) << "the system's message follows";
}

TEST_F(ComponentCheckTest, UnregisteredClassIsNamedByItsFile)
{
    const std::wstring folder = FreshFolder(L"unregistered");
    StageProgram(folder);
    ComponentInfo rows[kComponentCount];
    // The change goes into a copy, since the other tests use the global table.
    std::copy(g_componentTable, g_componentTable + kComponentCount, rows);
    // Row 4 must be colorconvert.ax, the file named in the expected message; reordering the table
    // means changing this index.
    CoCreateGuid(&rows[4].classId);  // a class nobody registered

    EXPECT_EQ(Check(folder, rows), 1);
    EXPECT_EQ(
        m_shown.text,
        "colorconvert.ax is not registered.  Please reinstall the application or contact technical support");
}

TEST_F(ComponentCheckTest, TheRealYuvFilterPassesInPlaceOfItsStandIn)
{
    // The staged colorconvert.ax is the filter library itself (its stand-in
    // had the oldest version the check takes), registered and creatable.
    const std::wstring folder = FreshFolder(L"real-colorconvert");
    StageProgram(folder);
    EXPECT_EQ(GetFileVersion(Narrow(folder + L"colorconvert.ax").c_str()), MakeFileVersion(1, 0, 0, 11));
    EXPECT_EQ(Check(folder), 0);
    EXPECT_EQ(m_shown.boxes, 0);
}

TEST_F(ComponentCheckTest, ComponentsOutsideTheProgramFolderDoNotCount)
{
    // A complete set in the current folder must not stand in for a missing one
    // beside the program.
    const std::wstring planted = FreshFolder(L"planted");
    StageProgram(planted);
    const std::wstring program = FreshFolder(L"program-without-deskfeed");
    StageProgram(program, {L"deskfeed.mod"});
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(planted.c_str());
    // The current folder belongs to the whole process, so the result is kept and the folder
    // restored before anything is judged.
    const int result = Check(program);
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(result, 1);
    EXPECT_NE(m_shown.text.find("\"deskfeed.mod\""), std::string::npos);
}

TEST(FormatMessageText, ReplacesOnlyStringPlaceholders)
{
    struct Case {
        const char* format;
        // Aggregate initialisation keeps each list's backing array alive as long as the table;
        // with a constructor taking the list, it would be gone before the loop.
        std::initializer_list<std::string> args;
        // The limit includes room for a terminating null: with 5, "abcdefgh" is cut to the four
        // characters "abcd".
        std::size_t maxChars;
        const char* expected;
    };
    // A placeholder with no argument left becomes empty, "%%" gives one percent sign, and a lone
    // "%" at the end stays.
    const Case cases[] = {
        {"a %s b %s", {"x", "y"}, 64, "a x b y"},       {"%s%%", {"50"}, 64, "50%"},
        {"%d %n %x %s", {"safe"}, 64, "%d %n %x safe"},  // no printf conversions run
        {"%s and %s", {"one"}, 64, "one and "},         {"%s", {"abcdefgh"}, 5, "abcd"},
        {"trailing %", {}, 64, "trailing %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatMessageText(c.format, c.args, c.maxChars), c.expected);
    }
}

}  // namespace

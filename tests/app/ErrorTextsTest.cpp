// Every code that a failure can carry to the error box has its message in the
// built program's string table: the program's own codes, the recording
// kernel's 11101-11105 and the remote screen client's 11000-11007. The texts
// are the ones the user has always been shown, written out here.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Pairs a code with the exact text expected for it. The code doubles as the string resource ID,
// with no mapping in between, so renumbering a string in the program's resources breaks its entry
// here.
struct CodeText {
    int code;
    // Points at a string literal, which lives as long as the process, so nothing is copied or
    // freed and the table can be constexpr.
    const wchar_t* text;
};

// The texts are matched character by character, so double spaces, the line break inside 11004 and
// the trailing space of 11102 all count. Where a text is split over several literals the compiler
// joins them with nothing in between: in 26001 the piece ending in "contact with " supplies the
// space before "technical support.", and losing it would fail the comparison. The order of entries
// doesn't matter, since each is looked up by its own code. A code left out of the table is simply
// not checked.
constexpr CodeText kTexts[] = {
    {26000, L"System internal error.  Please contact with technical support for help."},
    {26001,
     L"Incorrect type when deserializing data.  This is system internal error.  Please contact with "
     L"technical support."},
    {26002, L"String is too large to serialize."},
    {26003, L"String length is not matched as serialized."},
    {26004, L"Failed to load image due to invalid file format.  Please check the file format and try again."},
    {26005, L"Invalid Board File format.  Program cannot load this file."},
    {26006, L"The file name or path is not valid.  Please specify another file and try saving again."},
    {26007,
     L"The specified file name and path is not found.  Please specify another file and try opening "
     L"again."},
    {26008, L"Invalid Board File format."},
    {26011,
     L"No audio device detected.  Please make sure a audio device such as sound card is properly "
     L"installed."},
    {26012, L"No audio device is specified.  Please specify a audio source device in Preference page."},
    {26013, L"No video device is specified.  Please specify a video source device in Preference page."},
    {26014,
     L"Error occurred when replaying due to DirectShow failure. Please contact with technical support."},
    {26015, L"Replay file is not opened yet.  Please contact with technical support."},
    {26016,
     L"Cannot open replay due to invalid file format.  Please check the file format or contact with "
     L"technical support."},
    {26017, L"Failed to import Microsoft Office file.  The file may be corrupted or the format is invalid."},
    {26018, L"Import file doesn't exist."},
    {26019, L"Failed to save media file.  Please try again."},
    {26020, L"There's already another one TamoPresenter running now."},
    {26021, L"Help file doesn't exist."},
    {26022, L"Cannot replay this file.  The rvz file is not compatible to this version of application."},
    {26023, L"Cut too much.  Please shorten the cut range."},
    // Failures that say what is missing and what the user can do.
    {26024, L"No printer is installed.  Please install a printer and try again."},
    {26025,
     L"Cannot create the folder for the recording.  Please choose another saved file name in the "
     L"Recording page of Preference."},
    {26026,
     L"The document conversion server is not installed or not registered.  Please reinstall the "
     L"application."},
    {26027, L"The document could not be printed.  Please check the printer and try again."},
    // The program's own screen server: what happened, never a password setting.
    {26028,
     L"The screen capture server could not be started or reached, so the screen cannot be recorded.  "
     L"Please restart TamoPresenter and try again."},
    {26029,
     L"Another program answered in place of the screen capture server and was sent nothing.  Please "
     L"close other programs, restart TamoPresenter and try again."},
    {26030,
     L"The screen capture server did not accept this program's key.  Please restart TamoPresenter "
     L"and try again."},
    {26031,
     L"The board is too large to be opened again.  Please remove some pages or pictures and try again."},
    // The remote screen client's family.
    {11000, L"Skylet sub-system internal error occurred.  Please contact technical support."},
    {11001, L"Skylet sub-system system internal error occurred.  Please contact technical support."},
    {11002, L"Cannot connect to Screen Capture Component.  Please contact with technical support."},
    {11003, L"Unsupported version of Screen Capture Component."},
    {11004,
     L"Authentication failed due to Incorrect Application Sharing Server password.\nPlease modify the "
     L"password setting in session property page and try again."},
    {11005, L"Cannot initialize Application Sharing session.  Please re-start server and try again."},
    {11006,
     L"Invalid Application Sharing server coomunication message.  Please upgrade server or contact "
     L"technical support."},
    {11007, L"Connection to Application Sharing Server is broken.  You may try to connect later."},
    // The recording kernel's family.
    {11101, L"Recording System error occurred.  Please contact with technical support."},
    {11102, L"Invalid recording operation. "},
    {11103, L"Capture device(s) is unavailable.  Please change settings in Preference settings."},
    {11104, L"Direct Show error occurred.  Please contact with technical support."},
    {11105, L"Cannot load recording profile.  Please reinstall application or contact technical support."},
};

// Walks the table once and looks up each code in the module's resources. The per-entry checks are
// EXPECTs, so one run reports all missing or changed texts instead of stopping at the first.
TEST(ErrorTexts, EveryCodeAFailureCanCarryHasItsMessageInTheProgram)
{
    // Mapping the file as data gives access to its resources without running its entry point or
    // loading the modules it depends on. TAMO_PROGRAM has to be a narrow string path, because the
    // A form of the call is used.
    HMODULE program = LoadLibraryExA(TAMO_PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // An ASSERT leaves the test at once, since no lookup below means anything without the module.
    // Nothing has been loaded at this point, so skipping FreeLibrary leaks nothing.
    ASSERT_TRUE(program) << "the built program";
    for (const CodeText& c : kTexts) {
        // Declared inside the loop and zeroed, so a failed lookup compares as an empty string and
        // not as the text of the entry before. It holds 511 characters plus the terminator; a
        // longer resource would be cut and fail the comparison, so the size must grow if a text
        // ever does.
        wchar_t text[512] = {};
        // The last argument counts characters, not bytes. The result is the number of characters
        // copied without the terminator, or 0 when the module has no string with this ID.
        const int length = LoadStringW(program, static_cast<UINT>(c.code), text, 512);
        // Tells a missing string apart from a changed one: a missing one fails here and again in
        // the comparison below, a changed one only below.
        EXPECT_GT(length, 0) << c.code << " has no text";
        // The std::wstring makes this compare contents; two bare wchar_t pointers would be
        // compared by address.
        EXPECT_EQ(std::wstring(text), c.text) << c.code;
    }
    // Reached even after failed entries, because EXPECT doesn't return from the test.
    FreeLibrary(program);
}

}  // namespace

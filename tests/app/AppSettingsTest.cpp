// The settings file form, recent files, the recording name pattern and the
// device choice: everything of the settings that needs no Windows.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "SettingsSample.h"
#include "app/settings/AppSettings.h"
#include "board/stream/CApException.h"
#include "board/stream/DeflateOStream.h"
#include "board/stream/TaggedStream.h"

namespace {

// Fields that the file does not carry, set apart from Sample() so that a read
// that touched them would show.
CAppSettings Target()
{
    // The language and the pen arrays stay as the constructor made them. The other values serve as
    // markers: a field that still holds its marker after a read was not overwritten.
    CAppSettings s;
    s.m_programFolder = "C:\\Program\\";
    s.m_movieFolder = "C:\\Program\\Movie\\";
    s.m_widthSampleWidth = 15;
    s.m_keyColor = 0xFFFDFE;
    s.m_pageColor = 0x0F5000;
    s.m_pageLimit = 1024;
    s.m_fullPressure = 255;
    s.m_pageName = L"New Page";
    s.m_audioEnabled = true;
    s.m_videoWidth = 176;
    s.m_videoHeight = 144;
    s.m_annotationTimerMs = 20000;
    s.m_recentFiles = {"untouched"};
    return s;
}

// Compares the fields a read has to bring back from the file. The page colour is left out on
// purpose: it is in the file, but a read keeps the target's own value, which the round-trip test
// checks by itself.
void ExpectStoredFieldsEqual(const CAppSettings& read, const CAppSettings& written)
{
    EXPECT_EQ(read.m_languageId, written.m_languageId);
    for (size_t i = 0; i < CAppSettings::kPenColorSlots; ++i)
        EXPECT_EQ(read.m_penColors[i], written.m_penColors[i]);
    for (size_t i = 0; i < CAppSettings::kPenWidthSlots; ++i)
        EXPECT_EQ(read.m_penWidths[i], written.m_penWidths[i]);
    EXPECT_EQ(read.m_pageName, written.m_pageName);
    EXPECT_EQ(read.m_audioEnabled, written.m_audioEnabled);
    EXPECT_EQ(read.m_cameraEnabled, written.m_cameraEnabled);
    EXPECT_EQ(read.m_audioDevice, written.m_audioDevice);
    EXPECT_EQ(read.m_videoDevice, written.m_videoDevice);
    EXPECT_EQ(read.m_videoWidth, written.m_videoWidth);
    EXPECT_EQ(read.m_videoHeight, written.m_videoHeight);
    EXPECT_EQ(read.m_recordNamePattern, written.m_recordNamePattern);
    EXPECT_EQ(read.m_annotationTimerMs, written.m_annotationTimerMs);
    EXPECT_EQ(read.m_recentFiles, written.m_recentFiles);
}

// Wraps any bytes in a complete compressed stream. With this a test can damage the tagged record
// inside while the compression around it stays intact, so that the failure comes from reading the
// record and not from inflating it.
std::string Compressed(const std::string& plain)
{
    std::ostringstream out;
    {
        DeflateOStream deflate(out);
        deflate.write(plain.data(), static_cast<std::streamsize>(plain.size()));
        deflate.Finish();
    }
    return out.str();
}

// The record as Write lays it out, before compression. Tests cut or patch these bytes at known
// offsets and pass them through Compressed.
std::string TaggedBytes(const CAppSettings& settings)
{
    std::ostringstream out;
    TaggedStream stream = TaggedStream::Writer(out);
    settings.Write(stream);
    return out.str();
}

// Gives 0 when the read went through, otherwise the code of the CApException. The settings are
// filled in place, so after a failure the caller can still look at what was read before it. Any
// other exception passes through and fails the test.
int ReadCode(CAppSettings& settings, const std::string& fileBytes)
{
    std::istringstream in(fileBytes);
    try {
        settings.ReadCompressed(in);
    } catch (const CApException& e) {
        return e.code;
    }
    return 0;
}

TEST(SettingsFile, RoundTripRestoresStoredFieldsOnly)
{
    const CAppSettings written = Sample();
    std::ostringstream file;
    written.WriteCompressed(file);
    EXPECT_NE(file.str().front(), '\x1f');  // bare DEFLATE, no gzip header

    // The target starts with values of its own, so the checks below can tell a field that was read
    // from one that was left alone.
    CAppSettings read = Target();
    EXPECT_EQ(ReadCode(read, file.str()), 0);
    ExpectStoredFieldsEqual(read, written);
    // Stored, but always taken from the defaults.
    EXPECT_EQ(read.m_pageColor, 0x0F5000u);
    // Not stored at all.
    EXPECT_EQ(read.m_programFolder, "C:\\Program\\");
    EXPECT_EQ(read.m_movieFolder, "C:\\Program\\Movie\\");
    EXPECT_EQ(read.m_widthSampleWidth, 15u);
    EXPECT_EQ(read.m_keyColor, 0xFFFDFEu);
    EXPECT_EQ(read.m_pageLimit, 1024);
    EXPECT_EQ(read.m_fullPressure, 255);
}

// Guards the file format itself: a round trip alone would still pass if writer and reader changed
// together. The values in the data file are compared with Sample(), so a change to one needs the
// same change in the other.
TEST(SettingsFile, ReadsFileMadeByAnotherDeflater)
{
    // Made by tests/app/settings_file.py with Python's zlib from the same values.
    std::ifstream sample(TAMO_SOURCE_DIR "/tests/app/data/setting-sample.ini", std::ios::binary);
    // Stops here when the file cannot be opened; otherwise the empty string would be reported as a
    // damaged settings file.
    ASSERT_TRUE(sample);
    // The extra parentheses round the first argument keep this from being parsed as the
    // declaration of a function.
    std::string bytes((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    CAppSettings read = Target();
    EXPECT_EQ(ReadCode(read, bytes), 0);
    ExpectStoredFieldsEqual(read, Sample());
}

// A failed read does not roll back: fields read before the damage keep their new values and later
// ones keep the target's. The code tells how far it came, 26001 for damage before the recent files
// and 26003 for damage within their paths.
TEST(SettingsFile, DamagedFileKeepsWhatWasReadBeforeTheDamage)
{
    const CAppSettings written = Sample();
    const std::string plain = TaggedBytes(written);
    // Offsets into the tagged bytes: tag 55, the tagged language, four colours
    // and three widths of six bytes each, ...
    const size_t afterLanguage = 2 + 4;
    // Comes to 6 + 24 + 6 + 3 = 39: past the language, the four colours and the first width, then
    // halfway into the six bytes of the second width.
    const size_t inSecondWidth = afterLanguage + 4 * 6 + 6 + 3;
    // Leaves four characters of the path, so the entry ends up as the fragment C:\b.
    const size_t inFirstRecentPath = plain.find("C:\\b\\two.WBX") + 4;

    // Language 0 is the constructor's value; the page name and the recent files are those set by
    // Target().
    const auto nothingRead = [](const CAppSettings& s) {
        EXPECT_EQ(s.m_languageId, 0);
        EXPECT_EQ(s.m_pageName, L"New Page");
        EXPECT_EQ(s.m_recentFiles, std::vector<std::string>{"untouched"});
    };
    struct Case {
        const char* what;
        std::string fileBytes;
        int code;
        std::function<void(const CAppSettings&)> check;
    };
    // The wrong tag replaces just the first two bytes and leaves the rest of the record whole, so
    // the tag alone must be enough to refuse it. Cutting the compressed bytes at 20 tests the
    // inflating side, while the later cuts are made in the plain record and compressed afterwards.
    const Case cases[] = {
        {"empty file", "", 26001, nothingRead},
        {"not DEFLATE", "this is not a settings file at all", 26001, nothingRead},
        {"wrong record tag", Compressed(std::string("\x67\x00", 2) + plain.substr(2)), 26001, nothingRead},
        {"compressed data cut short", Compressed(plain).substr(0, 20), 26001, nothingRead},
        {"cut after the language", Compressed(plain.substr(0, afterLanguage)), 26001,
         [](const CAppSettings& s) {
             // The language was complete before the cut; the first colour, which comes next, was
             // not reached.
             EXPECT_EQ(s.m_languageId, 0x0804);
             EXPECT_EQ(s.m_penColors[0], 0u);
         }},
        {"cut inside the second width", Compressed(plain.substr(0, inSecondWidth)), 26001,
         [](const CAppSettings& s) {
             // The last colour and the first width lie before offset 39 and are taken over. The
             // page name comes after it and keeps the target's value.
             EXPECT_EQ(s.m_penColors[3], 0xAABBCCu);
             EXPECT_EQ(s.m_penWidths[0], 2u);
             EXPECT_EQ(s.m_pageName, L"New Page");
         }},
        // The list holds the stored count; the entries not read stay empty.
        {"cut inside the first recent path", Compressed(plain.substr(0, inFirstRecentPath)), 26003,
         [&](const CAppSettings& s) {
             EXPECT_EQ(s.m_recordNamePattern, written.m_recordNamePattern);
             // Target() holds 20000 here, so 15000 shows that the timer was read from the file.
             EXPECT_EQ(s.m_annotationTimerMs, 15000);
             EXPECT_EQ(s.m_recentFiles, (std::vector<std::string>{"C:\\b", ""}));
         }},
        {"cut inside the last recent path", Compressed(plain.substr(0, plain.size() - 3)), 26003,
         [](const CAppSettings& s) {
             // Three bytes are missing at the end, so only the last path is short; the one before
             // it is complete.
             EXPECT_EQ(s.m_recentFiles, (std::vector<std::string>{"C:\\b\\two.WBX", "C:\\a\\one."}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh target, or values read in an earlier case would hide a field
        // this one failed to leave alone.
        CAppSettings read = Target();
        EXPECT_EQ(ReadCode(read, c.fileBytes), c.code);
        c.check(read);
    }
}

TEST(SettingsFile, RecentFileCountIsCappedBeforeAnythingIsSized)
{
    CAppSettings written = Sample();
    written.m_recentFiles.clear();
    std::string plain = TaggedBytes(written);
    // With no recent files the record ends in their count, so the last four bytes can be swapped
    // for a false one.
    plain.resize(plain.size() - 4);
    plain += std::string("\xff\xff\xff\xff", 4);  // count 4294967295
    // Seven paths follow, two more than the list may hold. A reader that believed the count would
    // run out of data after file6 and fail; one that stops at five returns 0.
    for (int i = 0; i < 7; ++i) {
        std::ostringstream path;
        TaggedStream stream = TaggedStream::Writer(path);
        WriteTaggedString(stream, "file" + std::to_string(i));
        plain += path.str();
    }
    CAppSettings read = Target();
    EXPECT_EQ(ReadCode(read, Compressed(plain)), 0);
    EXPECT_EQ(read.m_recentFiles, (std::vector<std::string>{"file0", "file1", "file2", "file3", "file4"}));
}

// A value out of range is not an error: the read returns 0, that one field keeps what the target
// held before, and the fields behind it are still read. Each case spoils one field of the written
// settings and checks the same field after the read.
TEST(SettingsFile, ValuesTheProgramCannotWorkWithKeepTheirDefaults)
{
    struct Case {
        const char* field;
        std::function<void(CAppSettings&)> spoil;
        std::function<void(const CAppSettings& read, const CAppSettings& defaults)> check;
    };
    const Case cases[] = {
        {"pen width 0", [](CAppSettings& s) { s.m_penWidths[0] = 0; },
         [](const CAppSettings& r, const CAppSettings& d) { EXPECT_EQ(r.m_penWidths[0], d.m_penWidths[0]); }},
        {"pen width 11", [](CAppSettings& s) { s.m_penWidths[1] = 11; },
         [](const CAppSettings& r, const CAppSettings& d) { EXPECT_EQ(r.m_penWidths[1], d.m_penWidths[1]); }},
        {"pen colour with a high byte", [](CAppSettings& s) { s.m_penColors[2] = 0xFF000000u; },
         [](const CAppSettings& r, const CAppSettings& d) { EXPECT_EQ(r.m_penColors[2], d.m_penColors[2]); }},
        {"negative video width", [](CAppSettings& s) { s.m_videoWidth = -640; },
         [](const CAppSettings& r, const CAppSettings& d) { EXPECT_EQ(r.m_videoWidth, d.m_videoWidth); }},
        {"huge video height", [](CAppSettings& s) { s.m_videoHeight = 1 << 30; },
         [](const CAppSettings& r, const CAppSettings& d) { EXPECT_EQ(r.m_videoHeight, d.m_videoHeight); }},
        {"zero timer", [](CAppSettings& s) { s.m_annotationTimerMs = 0; },
         [](const CAppSettings& r, const CAppSettings& d) {
             EXPECT_EQ(r.m_annotationTimerMs, d.m_annotationTimerMs);
         }},
        {"empty name pattern", [](CAppSettings& s) { s.m_recordNamePattern.clear(); },
         [](const CAppSettings& r, const CAppSettings& d) {
             EXPECT_EQ(r.m_recordNamePattern, d.m_recordNamePattern);
         }},
        {"long page name", [](CAppSettings& s) { s.m_pageName.assign(100000, L'x'); },
         [](const CAppSettings& r, const CAppSettings& d) { EXPECT_EQ(r.m_pageName, d.m_pageName); }},
    };
    for (const Case& c : cases) {
        CAppSettings written = Sample();
        c.spoil(written);
        std::ostringstream file;
        written.WriteCompressed(file);
        CAppSettings defaults = Target();
        // These defaults must differ from the spoiled values, or a kept default could not be told
        // from an accepted bad value: the pattern must not be empty and the first width must not
        // be 0.
        defaults.m_recordNamePattern = L"C:\\Program\\Movie\\tamo??.RVZ";
        defaults.m_penWidths[0] = 1;
        defaults.m_penWidths[1] = 3;
        CAppSettings read = defaults;
        // For the long page name this also means that all its 100000 characters are passed over,
        // as the next fields would otherwise be read from the middle of the text.
        EXPECT_EQ(ReadCode(read, file.str()), 0) << c.field;
        c.check(read, defaults);
        // Everything after the spoiled value is still read.
        EXPECT_EQ(read.m_recentFiles, written.m_recentFiles) << c.field;
    }
}

TEST(RecentFiles, MostRecentFirstWithoutDuplicatesAtMostFive)
{
    CAppSettings s;
    for (const char* path : {"a", "b", "c", "d", "e"})
        s.AddRecentFile(path);
    EXPECT_EQ(s.m_recentFiles, (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    // Already in the list, so c moves to the front and the others keep their order; the length
    // stays five.
    s.AddRecentFile("c");
    EXPECT_EQ(s.m_recentFiles, (std::vector<std::string>{"c", "e", "d", "b", "a"}));
    // New to a full list, so the oldest entry, a, drops off the end.
    s.AddRecentFile("f");
    EXPECT_EQ(s.m_recentFiles, (std::vector<std::string>{"f", "c", "e", "d", "b"}));
    s.AddRecentFile("F");  // letter case makes a different entry
    EXPECT_EQ(s.m_recentFiles, (std::vector<std::string>{"F", "f", "c", "e", "d"}));
}

TEST(RecordingFileName, FirstFreeNameFromTheRightmostPlace)
{
    struct Case {
        const wchar_t* pattern;
        std::set<std::wstring> existing;
        const wchar_t* expected;
    };
    // The set stands in for the files on disk. The third case shows that the search starts at 00
    // and takes a gap, not the number after the highest one. In the last case the two places form
    // one counter across the backslash: 00 to 09 are taken, so 10 puts 1 in the folder and 0 in
    // the file name.
    const Case cases[] = {
        {L"M\\tamo??.RVZ", {}, L"M\\tamo00.RVZ"},
        {L"M\\tamo??.RVZ",
         {L"M\\tamo00.RVZ", L"M\\tamo01.RVZ", L"M\\tamo02.RVZ", L"M\\tamo03.RVZ", L"M\\tamo04.RVZ"},
         L"M\\tamo05.RVZ"},
        {L"M\\tamo??.RVZ", {L"M\\tamo01.RVZ"}, L"M\\tamo00.RVZ"},
        {L"M\\fixed.RVZ", {L"M\\other.RVZ"}, L"M\\fixed.RVZ"},
        {L"?\\a?b",
         {L"0\\a0b", L"0\\a1b", L"0\\a2b", L"0\\a3b", L"0\\a4b", L"0\\a5b", L"0\\a6b", L"0\\a7b", L"0\\a8b",
          L"0\\a9b"},
         L"1\\a0b"},
    };
    for (const Case& c : cases) {
        CAppSettings s;
        s.m_recordNamePattern = c.pattern;
        EXPECT_EQ(
            s.NextRecordingFileName([&](const std::wstring& name) { return c.existing.count(name) > 0; }),
            c.expected)
            << c.pattern;
    }
}

// When each name the pattern can form is taken, the caller gets a CApException with code 26019
// instead of a name, so a recording cannot replace an earlier one.
TEST(RecordingFileName, NoFreeNameIsAnErrorNotAnOverwrite)
{
    CAppSettings s;
    s.m_recordNamePattern = L"M\\tamo??.RVZ";
    int asked = 0;
    try {
        s.NextRecordingFileName([&](const std::wstring&) {
            ++asked;
            return true;
        });
        FAIL() << "an existing file was handed back";
    } catch (const CApException& e) {
        EXPECT_EQ(e.code, 26019);
    }
    // Two places give the names 00 to 99, each asked about once before the search gives up.
    EXPECT_EQ(asked, 100);

    // A pattern without places names one file: when it exists, it is not handed back.
    s.m_recordNamePattern = L"M\\fixed.RVZ";
    try {
        s.NextRecordingFileName([](const std::wstring& name) { return name == L"M\\fixed.RVZ"; });
        FAIL() << "an existing file was handed back";
    } catch (const CApException& e) {
        EXPECT_EQ(e.code, 26019);
    }

    // Beyond nine places the counter stops growing; the leading places stay 0.
    EXPECT_EQ(ExpandRecordNamePattern(L"x????????????", 123456789), L"x000123456789");
}

// With no device present the stored name is kept but capture is switched off. A stored device that
// is present keeps its name and its enabled state, even when off. Otherwise the first device is
// taken and switched on: names are compared with letter case, so mic does not match Mic and A is
// chosen, as it is for an empty name.
TEST(CaptureDeviceChoice, KeepsPresentDeviceOrTakesTheFirst)
{
    struct Case {
        std::vector<std::wstring> present;
        std::wstring stored;
        bool enabled;
        std::wstring expectedName;
        bool expectedEnabled;
    };
    const Case cases[] = {
        {{}, L"Mic", true, L"Mic", false},
        {{L"A", L"Mic"}, L"Mic", false, L"Mic", false},
        {{L"A", L"Mic"}, L"mic", false, L"A", true},
        {{L"A"}, L"", false, L"A", true},
    };
    for (const Case& c : cases) {
        std::wstring name = c.stored;
        bool enabled = c.enabled;
        // Name and enabled flag go in as stored and come back as chosen.
        ChooseCaptureDevice(c.present, name, enabled);
        EXPECT_EQ(name, c.expectedName);
        EXPECT_EQ(enabled, c.expectedEnabled);
    }
}

TEST(VideoSizes, AscendingByWidthThenHeightEachOnce)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> sizes = {{640, 480}, {176, 144},  {640, 360},
                                                                {176, 144}, {1280, 720}, {320, 240}};
    // Sorts in place and drops repeats: 176 by 144 is given twice and stays once, and the equal
    // widths of 640 are ordered by height, 360 before 480.
    SortVideoSizes(sizes);
    EXPECT_EQ(sizes, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                         {176, 144}, {320, 240}, {640, 360}, {640, 480}, {1280, 720}}));
}

}  // namespace

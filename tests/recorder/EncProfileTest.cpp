// Loading the recording profiles: the shipped files, every way a file can be
// refused, the stream queries and the sharing between copies.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "KernelTestSupport.h"
#include "recorder/EncException.h"
#include "tests/support/TestOutput.h"

namespace morvu {
namespace {

using namespace morvu::test;

// Binary mode keeps the profile's bytes exactly as they are on disk. A file that can't be opened
// yields an empty string instead of an error, so callers check the size.
std::string ReadAll(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::wstring WriteFile(const std::wstring& name, const std::string& bytes)
{
    const std::wstring path = tamo::test::OutputPath(name);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed to Load.
    std::ofstream(path.c_str(), std::ios::binary) << bytes;
    return path;
}

// Code and detail text of what Load threw; code 0 when it loaded.
std::pair<int, std::string> LoadOutcome(CEncProfile& profile, const std::wstring& path)
{
    try {
        profile.Load(path);
        return {0, ""};
    } catch (const CEncException& e) {
        return {e.code, e.text};
    }
}

TEST(EncProfile, LoadsTheShippedProfiles)
{
    ComScope com;
    struct Case {
        const char* file;
        std::uint32_t streams;
        std::uint32_t screenIndex;
    };
    // In these profiles the screen is the last stream, so its index is the count less one: 3
    // streams give index 2, 2 streams give index 1.
    for (const Case& c : {Case{"tamo.prx", 3, 2}, Case{"tamo_na.prx", 2, 1}, Case{"tamo_nv.prx", 2, 1}}) {
        SCOPED_TRACE(c.file);
        CEncProfile profile;
        profile.Load(ProfilePath(c.file));
        EXPECT_EQ(profile.GetStreamCount(), c.streams);
        EXPECT_EQ(profile.GetStreamBitrate(c.screenIndex), 256000u);
        EXPECT_GT(profile.GetStreamBufferWindow(c.screenIndex), 0u);
        // GetProfile hands out a COM reference, which the test gives back with Release.
        IWMProfile* loaded = profile.GetProfile();
        ASSERT_NE(loaded, nullptr);
        loaded->Release();
    }
}

TEST(EncProfile, RefusesBadFilesWithTheirDetail)
{
    ComScope com;
    const std::string good = ReadAll(ProfilePath("tamo_na.prx"));
    // Two cases below reuse these bytes. Without this stop, a missing source file would turn them
    // into a one-byte file and an empty one.
    ASSERT_GT(good.size(), 100u);
    // The lengths are spelled out because the text holds zero bytes, at which a plain literal
    // would be cut: 2 bytes of byte order mark, then 7 characters of 2 bytes each.
    const std::string garbage = std::string("\xFF\xFE", 2) + std::string("n\0o\0t\0 \0x\0m\0l\0", 14);
    struct Case {
        const char* what;
        std::wstring path;
        int code;
        const char* detail;
    };
    // The detail tells how far loading got: files without the FF FE mark give the short text,
    // files that have it but hold no profile give the longer one. One stray byte after a good
    // profile is tolerated.
    const Case cases[] = {
        {"no file", tamo::test::OutputPath(L"no-such-profile.prx"), 11105, "Cannot open profile file"},
        {"empty file", WriteFile(L"empty.prx", ""), 11105, "Invalid profile format"},
        {"UTF-8 text", WriteFile(L"utf8.prx", "<profile version=\"589824\"/>"), 11105,
         "Invalid profile format"},
        {"mark only", WriteFile(L"mark-only.prx", "\xFF\xFE"), 11105,
         "Failed to load profile. Invalid profile format."},
        {"not a profile", WriteFile(L"garbage.prx", garbage), 11105,
         "Failed to load profile. Invalid profile format."},
        {"odd length", WriteFile(L"odd-length.prx", good + "x"), 0, ""},
        // A name outside the ANSI code page opens: the path stays wide.
        {"wide name", WriteFile(L"\x043f\x0440\x043e\x0444\x0438\x043b\x044c-\x2603.prx", good), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEncProfile profile;
        const auto [code, detail] = LoadOutcome(profile, c.path);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(detail, c.detail);
        // The good bytes come from tamo_na.prx, hence 2 streams. After a refusal the count is 0
        // and asking for it doesn't throw.
        EXPECT_EQ(profile.GetStreamCount(), c.code == 0 ? 2u : 0u);
    }
}

TEST(EncProfile, StreamQueriesAndCopiesSharingOneProfile)
{
    ComScope com;
    CEncProfile profile;
    // Code 0 stands for a call that threw nothing, so a missing exception fails the comparison
    // too.
    auto detail = [](auto call) -> std::pair<int, std::string> {
        try {
            call();
            return {0, ""};
        } catch (const CEncException& e) {
            return {e.code, e.text};
        }
    };
    // Before loading, GetProfile and the stream queries fail with different codes, 11101 and
    // 11102.
    EXPECT_EQ(detail([&] { profile.GetProfile(); }),
              std::make_pair(11101, std::string("Profile wasn't loaded yet")));
    EXPECT_EQ(detail([&] { profile.GetStreamBitrate(0); }),
              std::make_pair(11102, std::string("Profile not loaded yet")));

    // The copy is taken before Load on purpose: it sees the 3 streams only because both objects
    // share one state.
    CEncProfile copy = profile;
    profile.Load(ProfilePath("tamo.prx"));
    EXPECT_EQ(copy.GetStreamCount(), 3u);
    // With 3 streams the valid indices are 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(detail([&] { copy.GetStreamBufferWindow(3); }),
              std::make_pair(11102, std::string("Invalid stream index")));

    // A failed second load leaves every copy without a profile.
    EXPECT_EQ(LoadOutcome(profile, tamo::test::OutputPath(L"no-such-profile.prx")).first, 11105);
    EXPECT_EQ(detail([&] { copy.GetStreamBitrate(0); }),
              std::make_pair(11102, std::string("Profile not loaded yet")));
}

}  // namespace
}  // namespace morvu

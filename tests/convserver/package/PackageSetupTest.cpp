// Unpacking the packages the server carries and running their installer,
// against packages the build zips from test files and the installer
// stand-in. Every test runs with its own temporary folder (its path holds a
// space), so it can see that nothing is left behind.
#include "convserver/package/PackageError.h"
#include "convserver/package/PackageFolder.h"
#include "convserver/package/PackageSetup.h"
#include "convserver/package/PackageUnpacker.h"

#include <windows.h>
#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "PackageTestIds.h"

namespace tamo::convserver {

// Unpacks good, altered and hand-made packages and checks both the reported failure and what
// remains on disk. The fixture points TMP and TEMP at a fresh folder, so whatever the code under
// test creates there can be listed by FolderEntries. FailureOf turns a thrown PackageError into
// its code, which lets tables of cases compare codes, with PackageFailure{} for no failure.
// CraftedZip supplies archives in memory for UnpackZip, while the other tests use resources of the
// test program. InstallerTest adds a log file through which the installer process tells the test
// how it was run.
extern const PackageManifest kTestPackageManifest;

namespace {

// The empty wide literal makes the whole concatenation wide, although TAMO_SOURCE_DIR is a narrow
// string.
const std::wstring kDataFolder = L"" TAMO_SOURCE_DIR L"/tests/convserver/package/data";
constexpr wchar_t kPrefix[] = L"zvt";

// A file that cannot be opened gives an empty string, the same as an empty file. The installer
// tests rely on this: without a log there is no newline to find.
std::string ReadBytes(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A folder that does not exist gives an empty list, just like an empty one. The "." and ".."
// entries are dropped so that an empty folder really counts as empty.
std::vector<std::wstring> FolderEntries(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

// Only PackageError is caught; another exception passes through and fails the test. An action that
// returns normally gives the zero value of the enum, which the tests compare with as success.
PackageFailure FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PackageError& error) {
        return error.Code();
    }
    return PackageFailure{};
}

class PackageTest : public testing::Test {
protected:
    // GetTempPathW looks at TMP first and then TEMP, so setting both redirects it for this process
    // and for children that inherit the environment. The path it returns ends in a backslash: base
    // "C:\T\" and process id 4321 give "C:\T\tamo package test 4321". A leftover folder of the
    // same name is deleted first, because CreateDirectoryW fails on an existing one.
    void SetUp() override
    {
        wchar_t base[MAX_PATH];
        ::GetTempPathW(MAX_PATH, base);
        m_savedTmp = base;
        m_temp = std::wstring(base) + L"tamo package test " + std::to_wstring(::GetCurrentProcessId());
        DeleteFolderTree(m_temp);
        ASSERT_TRUE(::CreateDirectoryW(m_temp.c_str(), nullptr));
        ::SetEnvironmentVariableW(L"TMP", (m_temp + L"\\").c_str());
        ::SetEnvironmentVariableW(L"TEMP", (m_temp + L"\\").c_str());
    }
    // Runs even when SetUp stopped at its assertion. The installer variables are cleared as well,
    // so that no mode or log path reaches the children of a later test.
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"TMP", m_savedTmp.c_str());
        ::SetEnvironmentVariableW(L"TEMP", m_savedTmp.c_str());
        ::SetEnvironmentVariableW(L"TAMO_TEST_INSTALLER_MODE", nullptr);
        ::SetEnvironmentVariableW(L"TAMO_TEST_INSTALLER_LOG", nullptr);
        DeleteFolderTree(m_temp);
    }

    // The result keeps the address of the manifest, so the manifest must outlive it. Pass a named
    // object, not a temporary.
    PackageInfo Info(int resourceId, const PackageManifest& manifest = kTestPackageManifest) const
    {
        return {resourceId, kPrefix, &manifest};
    }

    std::wstring m_temp;
    std::wstring m_savedTmp;
};

TEST_F(PackageTest, UnpacksEveryFileIntoAFreshFolderThatGoesWithIt)
{
    // Declared outside the block so that the path is still known after the package object has
    // removed its folder.
    std::wstring folder;
    {
        const UnpackedPackage package(::GetModuleHandleW(nullptr), Info(IDR_TEST_PACKAGE));
        folder = package.Folder();
        // With start position 0, rfind can match only at the very beginning, so 0 means "starts
        // with" without searching the rest.
        EXPECT_EQ(folder.rfind(m_temp + L"\\" + kPrefix, 0), 0u) << "folder " << folder.c_str();
        EXPECT_EQ(ReadBytes(package.PathOf(L"readme.txt")), ReadBytes(kDataFolder + L"/readme.txt"));
        EXPECT_EQ(ReadBytes(package.PathOf(L"fonts/sub/glyphs.bin")),
                  ReadBytes(kDataFolder + L"/glyphs.bin"));
        EXPECT_GT(ReadBytes(package.PathOf(L"printersetup.exe")).size(), 64u * 1024);
        EXPECT_EQ(FolderEntries(m_temp).size(), 1u) << "only the package folder, no zip copy";
    }
    EXPECT_EQ(::GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FolderEntries(m_temp).empty());
}

TEST_F(PackageTest, TwoUnpackingsGetTwoFolders)
{
    // Both objects live at the same time, so the second cannot simply take over a name that the
    // first has given up.
    const UnpackedPackage first(::GetModuleHandleW(nullptr), Info(IDR_TEST_PACKAGE));
    const UnpackedPackage second(::GetModuleHandleW(nullptr), Info(IDR_TEST_PACKAGE));
    EXPECT_NE(first.Folder(), second.Folder());
}

// A package that does not match its manifest is refused and leaves nothing.
TEST_F(PackageTest, RefusesPackagesThatDoNotMatchTheirManifest)
{
    const PackageFile* files = kTestPackageManifest.files;
    const size_t count = kTestPackageManifest.count;
    // Leaving out the last entry makes one file of the zip unknown to the manifest. The other two
    // variants add a file that the zip lacks and misstate one size by a single byte.
    std::vector<PackageFile> lacking(files, files + count - 1);
    std::vector<PackageFile> extra(files, files + count);
    // The digest is borrowed from the first file. Its value does not matter, since the zip has no
    // entry of this name to hash.
    extra.push_back({"fonts/extra.bin", 1, files[0].sha256Hex});
    std::vector<PackageFile> resized(files, files + count);
    resized[0].sizeBytes += 1;
    // These manifests point into the vectors, so the vectors must not grow or go away while the
    // cases are in use.
    const PackageManifest lackingManifest{lacking.data(), lacking.size()};
    const PackageManifest extraManifest{extra.data(), extra.size()};
    const PackageManifest resizedManifest{resized.data(), resized.size()};

    struct Case {
        const char* what;
        PackageInfo info;
        PackageFailure failure;
    };
    const Case cases[] = {
        {"altered file", Info(IDR_ALTERED_PACKAGE), PackageFailure::ManifestMismatch},
        {"file not in the manifest", Info(IDR_TEST_PACKAGE, lackingManifest),
         PackageFailure::ManifestMismatch},
        {"manifest file not in the zip", Info(IDR_TEST_PACKAGE, extraManifest),
         PackageFailure::ManifestMismatch},
        {"other size", Info(IDR_TEST_PACKAGE, resizedManifest), PackageFailure::ManifestMismatch},
        {"no such resource", Info(IDR_MISSING_PACKAGE), PackageFailure::ZipNotWritten},
    };
    for (const Case& c : cases) {
        // The object is a temporary. Should construction wrongly succeed, it is destroyed within
        // the call and FailureOf reports no failure, which differs from each expected code.
        EXPECT_EQ(FailureOf([&] { UnpackedPackage(::GetModuleHandleW(nullptr), c.info); }), c.failure)
            << c.what;
        EXPECT_TRUE(FolderEntries(m_temp).empty()) << c.what;
    }
}

// Zips written here with entries the build would never pack.
class CraftedZip {
public:
    struct Entry {
        std::string name;
        std::string content;
    };

    // Builds the archive as a real file, since zipOpen64 takes a path, then keeps only its bytes.
    // GetTempFileNameW already creates an empty file, which APPEND_STATUS_CREATE lets minizip
    // overwrite. Entry names are passed on unchanged, which is how "../escaped.txt" gets into an
    // archive.
    explicit CraftedZip(const std::vector<Entry>& entries)
    {
        wchar_t folder[MAX_PATH];
        wchar_t path[MAX_PATH];
        ::GetTempPathW(MAX_PATH, folder);
        ::GetTempFileNameW(folder, L"zip", 0, path);
        // zipOpen64 takes a narrow path, so the wide one is converted to the ANSI code page first.
        char ansiPath[MAX_PATH];
        ::WideCharToMultiByte(CP_ACP, 0, path, -1, ansiPath, MAX_PATH, nullptr, nullptr);
        zipFile zip = ::zipOpen64(ansiPath, APPEND_STATUS_CREATE);
        for (const Entry& entry : entries) {
            ::zipOpenNewFileInZip(zip, entry.name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION);
            ::zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size()));
            ::zipCloseFileInZip(zip);
        }
        ::zipClose(zip, nullptr);
        // Must follow zipClose, which writes the central directory; read earlier, the bytes would
        // not form a complete zip.
        m_bytes = ReadBytes(path);
        ::DeleteFileW(path);
    }

    // Points into this object's own buffer, so it is valid only while the CraftedZip lives.
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(m_bytes.data()); }
    size_t Size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

TEST_F(PackageTest, RefusesEntriesThatLeaveTheFolderOrBreakTheZip)
{
    // Archives are unpacked one level down, in "inner", so that a name climbing one step too far
    // would land in this folder, where the test can look for it.
    const std::wstring folder = CreatePrivateTempFolder(kPrefix);
    const std::string readme = ReadBytes(kDataFolder + L"/readme.txt");
    const PackageFile readmeFile =
        kTestPackageManifest.Find("readme.txt") ? *kTestPackageManifest.Find("readme.txt") : PackageFile{};
    // Listing only readme.txt makes a second name such as other.dll unknown, while the readme
    // entry itself is acceptable.
    const PackageManifest manifest{&readmeFile, 1};
    const CraftedZip good({{"readme.txt", readme}});

    struct Case {
        const char* what;
        std::vector<CraftedZip::Entry> entries;
        size_t truncateTo;  // 0: whole zip
        PackageFailure failure;
    };
    // Half of the good archive lacks the end record that a zip reader looks for at the tail, so it
    // already fails to open. The last case cuts an archive without entries to three bytes.
    const Case cases[] = {
        {"parent step", {{"../escaped.txt", "x"}}, 0, PackageFailure::UnsafeEntry},
        {"parent steps inside", {{"a/../../escaped.txt", "x"}}, 0, PackageFailure::UnsafeEntry},
        {"backslash parent steps", {{"a\\..\\..\\escaped.txt", "x"}}, 0, PackageFailure::UnsafeEntry},
        {"absolute path", {{"/escaped.txt", "x"}}, 0, PackageFailure::UnsafeEntry},
        {"drive path", {{"C:/escaped.txt", "x"}}, 0, PackageFailure::UnsafeEntry},
        {"stream name", {{"readme.txt:hidden", "x"}}, 0, PackageFailure::UnsafeEntry},
        {"unknown file", {{"readme.txt", readme}, {"other.dll", "MZ"}}, 0, PackageFailure::ManifestMismatch},
        {"file twice", {{"readme.txt", readme}, {"readme.txt", readme}}, 0, PackageFailure::ManifestMismatch},
        {"truncated zip", {{"readme.txt", readme}}, good.Size() / 2, PackageFailure::ZipNotOpened},
        {"no zip at all", {}, 3, PackageFailure::ZipNotOpened},
    };
    for (const Case& c : cases) {
        const CraftedZip zip(c.entries);
        // For example, if the good archive had 200 bytes, the truncated case would pass 100; a
        // case with 0 passes its full size.
        const size_t size = c.truncateTo ? c.truncateTo : zip.Size();
        EXPECT_EQ(FailureOf([&] { UnpackZip(zip.Data(), size, manifest, folder + L"\\inner"); }), c.failure)
            << c.what;
        // From inner, "../escaped.txt" and "a/../../escaped.txt" both lead here. The next check
        // looks one level higher, in the test's temporary folder.
        EXPECT_EQ(::GetFileAttributesW((folder + L"\\escaped.txt").c_str()), INVALID_FILE_ATTRIBUTES)
            << c.what;
        EXPECT_EQ(::GetFileAttributesW((m_temp + L"\\escaped.txt").c_str()), INVALID_FILE_ATTRIBUTES)
            << c.what;
        // Each case leaves a new, empty inner folder, so files written by one cannot affect the
        // next.
        DeleteFolderTree(folder + L"\\inner");
        ::CreateDirectoryW((folder + L"\\inner").c_str(), nullptr);
    }
    ASSERT_TRUE(DeleteFolderTree(folder + L"\\inner"));
    ::CreateDirectoryW((folder + L"\\inner").c_str(), nullptr);
    // The same manifest accepts a proper archive, which shows that the refusals above came from
    // the entries and not from the setup.
    EXPECT_NO_THROW(UnpackZip(good.Data(), good.Size(), manifest, folder + L"\\inner"));
    EXPECT_EQ(ReadBytes(folder + L"\\inner\\readme.txt"), readme);
    EXPECT_TRUE(DeleteFolderTree(folder));
}

TEST_F(PackageTest, DeletingATreeRemovesLinksButNeverWhatTheyPointAt)
{
    const std::wstring outside = m_temp + L"\\outside";
    ASSERT_TRUE(::CreateDirectoryW(outside.c_str(), nullptr));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tree is deleted.
    std::ofstream(std::filesystem::path(outside + L"\\keep.txt")) << "kept";

    const std::wstring tree = CreatePrivateTempFolder(kPrefix);
    ASSERT_TRUE(::CreateDirectoryW((tree + L"\\sub").c_str(), nullptr));
    // The file is made read-only next. DeleteFileW refuses such files, so DeleteFolderTree has to
    // clear the attribute to succeed.
    std::ofstream(std::filesystem::path(tree + L"\\sub\\locked.txt")) << "read-only";
    ::SetFileAttributesW((tree + L"\\sub\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring link = tree + L"\\link";
    // Creating a symbolic link needs a privilege or developer mode on Windows, hence the error
    // number in the message.
    ASSERT_TRUE(::CreateSymbolicLinkW(link.c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        << "error " << ::GetLastError();
    // Without a real reparse point the rest would prove nothing about links.
    ASSERT_NE(::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    EXPECT_TRUE(DeleteFolderTree(tree));
    EXPECT_EQ(::GetFileAttributesW(tree.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadBytes(outside + L"\\keep.txt"), "kept");
}

class InstallerTest : public PackageTest {
protected:
    void SetUp() override
    {
        // The base class must run first, because the log path is built from m_temp.
        PackageTest::SetUp();
        m_log = m_temp + L"\\installer.log";
        ::SetEnvironmentVariableW(L"TAMO_TEST_INSTALLER_LOG", m_log.c_str());
    }

    // Runs the test package's installer; the log is read and removed.
    PackageFailure Run(const wchar_t* mode, const InstallerLimits& limits,
                       const wchar_t* installer = L"printersetup.exe")
    {
        ::SetEnvironmentVariableW(L"TAMO_TEST_INSTALLER_MODE", mode);
        const PackageFailure failure = FailureOf([&] {
            RunPackageInstaller(::GetModuleHandleW(nullptr), Info(IDR_TEST_PACKAGE), installer, L" /install",
                                limits);
        });
        // Read once the installer call is over and then deleted, so that the log does not count as
        // something left behind when a test lists the temporary folder.
        m_logText = ReadBytes(m_log);
        ::DeleteFileW(m_log.c_str());
        return failure;
    }

    std::wstring m_log;
    std::string m_logText;
};

TEST_F(InstallerTest, RunsTheInstallerByItsQuotedPathInsideThePackage)
{
    EXPECT_EQ(Run(L"succeed", {5000, 0}), PackageFailure{});
    // Line 1: command line; line 2: working folder. The temporary folder has a space.
    const size_t lineEnd = m_logText.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << "the installer did not run";
    const std::string commandLine = m_logText.substr(0, lineEnd);
    // Takes the text between the first and second newline. For "cmd\nC:\f\n" the newlines are at 3
    // and 8, so it copies 8 - 3 - 1 = 4 characters from position 4: "C:\f".
    const std::string folder = m_logText.substr(lineEnd + 1, m_logText.find('\n', lineEnd + 1) - lineEnd - 1);
    EXPECT_EQ(commandLine.front(), '"');
    // Run passes only " /install", with its own leading space; RunPackageInstaller itself adds "
    // /silent".
    EXPECT_EQ(commandLine, "\"" + folder + "\\printersetup.exe\" /install /silent");
    // Makes sure that the path did contain spaces, so the quotes checked above were really needed.
    EXPECT_NE(folder.find("tamo package test"), std::string::npos);
    EXPECT_TRUE(FolderEntries(m_temp).empty());
}

TEST_F(InstallerTest, ReportsFailuresAndAlwaysRemovesThePackage)
{
    struct Case {
        const wchar_t* mode;
        const wchar_t* installer;
        PackageFailure failure;
    };
    // "fonts" exists in the package, but as a folder, so a mere existence check would not be
    // enough to report it missing.
    const Case cases[] = {
        {L"fail", L"printersetup.exe", PackageFailure::InstallerFailed},
        {L"hang", L"printersetup.exe", PackageFailure::InstallerFailed},
        {L"succeed", L"absent.exe", PackageFailure::InstallerMissing},
        {L"succeed", L"fonts", PackageFailure::InstallerMissing},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(c.mode, {1500, 0}, c.installer), c.failure) << c.mode;
        // Chiefly for the hanging installer: the call must come back by itself well before this
        // bound.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.mode;
        std::vector<std::wstring> left = FolderEntries(m_temp);
        EXPECT_TRUE(left.empty()) << c.mode << " left " << (left.empty() ? L"" : left[0]).c_str();
    }
}

// The package is run elevated by the server's registration: another process
// of the user must not change what it runs while it runs.
TEST_F(InstallerTest, ThePackageCannotBeChangedWhileItsInstallerRuns)
{
    EXPECT_EQ(Run(L"tamper", {10000, 0}), PackageFailure{});
    const size_t tries = m_logText.find('\n', m_logText.find('\n') + 1);
    ASSERT_NE(tries, std::string::npos) << "the installer did not run";
    EXPECT_EQ(m_logText.substr(tries + 1), "write refused\ndelete refused\nrename refused\n");
    EXPECT_TRUE(FolderEntries(m_temp).empty());
}

TEST_F(InstallerTest, TheFailureTextIsTheOneCallersShow)
{
    ::SetEnvironmentVariableW(L"TAMO_TEST_INSTALLER_MODE", L"fail");
    // Run would reduce the exception to its code, so the installer is called directly. Catching
    // std::exception checks the text as seen by a caller that does not know PackageError.
    try {
        RunPackageInstaller(::GetModuleHandleW(nullptr), Info(IDR_TEST_PACKAGE), L"printersetup.exe",
                            L" /uninstall", {5000, 0});
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Virtual printer install failed");
    }
}

}  // namespace
}  // namespace tamo::convserver

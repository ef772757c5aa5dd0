// How the service's converters act for their caller: the thread takes the
// caller's identity for the caller's files and gives it back, a converter
// that cannot take it reads nothing, and a client's page folder lets the
// client read and add files but not delete or rename the folder.
//
// Wine checks no access list against a thread's identity, so what a
// Windows service would be refused cannot be shown here; these tests show
// whose identity each access runs under.
#include <gtest/gtest.h>
#include <sddl.h>

#include <memory>

#include "ConverterTestSupport.h"
#include "convserver/common/ImageType.h"
#include "convserver/convert/CConvImageThread.h"
#include "convserver/output/PageFolder.h"
#include "convserver/output/PageImageSaver.h"
#include "convserver/threads/CallerImpersonation.h"
#include "convserver/threads/ServerSelfScope.h"

using namespace tamo::convserver;
using namespace tamo::convserver::test;

namespace {

// Whether the calling thread acts as someone else than the process.
bool ThreadImpersonates()
{
    HANDLE token = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
        return false;
    ::CloseHandle(token);
    return true;
}

// Saves through the real saver and notes whether any page was saved while
// the thread acted as the caller.
class WitnessSaver : public IPageImageSaver {
public:
    bool SaveJpeg(Gdiplus::Image& image, const std::wstring& path, ULONG quality) override
    {
        Note();
        return DefaultPageSaver().SaveJpeg(image, path, quality);
    }
    bool SaveByType(Gdiplus::Image& image, const std::wstring& extension, const std::wstring& path) override
    {
        Note();
        return DefaultPageSaver().SaveByType(image, extension, path);
    }
    int saves = 0;
    bool savedAsCaller = false;

private:
    void Note()
    {
        ++saves;
        savedAsCaller = savedAsCaller || ThreadImpersonates();
    }
};

}  // namespace

TEST(CallerAccess, TheThreadActsAsTheCallerOnlyInsideTheScope)
{
    const auto caller = TestCaller();
    ASSERT_TRUE(caller);
    ASSERT_FALSE(ThreadImpersonates());
    {
        CallerImpersonation asCaller(caller.get());
        EXPECT_TRUE(asCaller.Acting());
        EXPECT_TRUE(ThreadImpersonates());
        {
            ServerSelfScope asServer;
            EXPECT_FALSE(ThreadImpersonates()) << "the server's own files are handled as the server";
        }
        EXPECT_TRUE(ThreadImpersonates()) << "and the caller's again afterwards";
        {
            CallerImpersonation again(caller.get());
            EXPECT_TRUE(again.Acting());
        }
        EXPECT_TRUE(ThreadImpersonates()) << "an inner scope gives back the identity it found";
    }
    EXPECT_FALSE(ThreadImpersonates());

    // A local server has no caller identity: the thread stays itself.
    {
        CallerImpersonation asItself(nullptr);
        EXPECT_TRUE(asItself.Acting());
        EXPECT_FALSE(ThreadImpersonates());
    }
    // An identity the thread cannot take is reported, not ignored.
    const auto unusable = TestCaller(TOKEN_QUERY);
    ASSERT_TRUE(unusable);
    {
        CallerImpersonation refused(unusable.get());
        EXPECT_FALSE(refused.Acting());
        EXPECT_FALSE(ThreadImpersonates());
    }
}

TEST(CallerAccess, APictureIsReadAsItsCallerAndItsPageWrittenAsTheServer)
{
    TempFolder folder;
    const std::wstring source = folder.File(L"photo.png");
    WriteTestPicture(source, 320, 240);
    {
        WitnessSaver saver;
        CConvImageThread converter(ConvRequest{source, kImageJpeg, 0, 160, 0, TestCaller()}, saver);
        const ConversionLog log = RunToEnd(converter);
        ASSERT_TRUE(log.Completed()) << std::string(log.errorText.begin(), log.errorText.end());
        EXPECT_GT(saver.saves, 0);
        EXPECT_FALSE(saver.savedAsCaller);
    }
    // A converter that cannot act as its caller reads nothing as the server.
    WitnessSaver saver;
    CConvImageThread converter(ConvRequest{source, kImageJpeg, 0, 160, 0, TestCaller(TOKEN_QUERY)}, saver);
    const ConversionLog log = RunToEnd(converter);
    EXPECT_TRUE(log.Failed());
    EXPECT_EQ(log.errorCode, E_ACCESSDENIED);
    EXPECT_EQ(log.errorText, kNotActingAsCallerText);
    EXPECT_EQ(saver.saves, 0);
    std::wstring path, title;
    PageSize size;
    EXPECT_FALSE(converter.GetPageInfo(0, path, title, size));
}

// A service's control object opens the picture as the caller and holds it;
// the converter reads that handle and never opens the path again (here it
// leads to another picture), also once the object's own handle is closed.
TEST(CallerAccess, AServicesPictureIsReadFromTheHandleItsCallerOpened)
{
    TempFolder folder;
    const std::wstring opened = folder.File(L"photo.png");
    WriteTestPicture(opened, 320, 240);
    const std::wstring named = folder.File(L"other.png");
    WriteTestPicture(named, 100, 50);
    HANDLE document = ::CreateFileW(opened.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(document, INVALID_HANDLE_VALUE);
    // Wherever the holder left the shared file position.
    ::SetFilePointer(document, 0, nullptr, FILE_END);
    WitnessSaver saver;
    CConvImageThread converter(ConvRequest{named, kImageJpeg, 0, 160, 0, TestCaller(), document}, saver);
    ::CloseHandle(document);
    const ConversionLog log = RunToEnd(converter);
    ASSERT_TRUE(log.Completed()) << std::string(log.errorText.begin(), log.errorText.end());
    std::wstring path, title;
    PageSize size;
    ASSERT_TRUE(converter.GetPageInfo(0, path, title, size));
    EXPECT_EQ(size.width, 160);
    EXPECT_EQ(size.height, 120) << "the page is the opened picture's, 4:3";
    const SIZE saved = PictureSize(path);
    EXPECT_EQ(saved.cy, 120);
    EXPECT_FALSE(saver.savedAsCaller);
}

TEST(CallerAccess, AClientsPageFolderCannotBeDeletedOrRenamedByTheClient)
{
    const auto caller = TestCaller();
    ASSERT_TRUE(caller);
    // Wine keeps no access list on a folder, so the list is read from the
    // descriptor the folder is made with.
    PageFolder folder(caller.get());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        PageFolder::ClientFolderSddl(*caller).c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "the temporary folder's list adds nothing";
    // The entry of the client for the folder itself: list, read and add,
    // but no delete (a rename is a delete of the old name) and no change of
    // the list.
    bool clientEntry = false;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        if (ace->Header.AceFlags & INHERIT_ONLY_ACE)
            continue;
        const ACCESS_MASK mask = ace->Mask;
        if (mask == FILE_ALL_ACCESS)
            continue;  // the server, SYSTEM, administrators
        clientEntry = true;
        EXPECT_EQ(mask & (DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER), 0u);
        EXPECT_NE(mask & FILE_ADD_FILE, 0u);
        EXPECT_NE(mask & FILE_LIST_DIRECTORY, 0u);
    }
    EXPECT_TRUE(clientEntry);
    ::LocalFree(descriptor);
}

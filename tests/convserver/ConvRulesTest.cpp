// The platform-neutral rules of the conversion server: image types, document
// kinds, page titles, the command line and the program a local server's
// registered command starts.
#include <gtest/gtest.h>

#include <string>

#include "convserver/common/ConvKind.h"
#include "convserver/common/DocumentPath.h"
#include "convserver/common/ConvLimits.h"
#include "convserver/common/ImageType.h"
#include "convserver/common/PageSizeRule.h"
#include "convserver/common/PageTitle.h"
#include "convserver/common/ServerCommandLine.h"
#include "convserver/common/ServerImageName.h"

using namespace tamo::convserver;

// The whole text is matched without regard to case and without a leading dot. Empty or unknown
// text is no error but falls back to JPEG, so both L".png" and L"pngx" give kImageJpeg.
TEST(ImageType, TextsChooseTheirCodeAndEverythingElseIsJpeg)
{
    const struct {
        const wchar_t* text;
        int code;
    } cases[] = {
        {L"jpg", kImageJpeg},  {L"JPEG", kImageJpeg}, {L"bmp", kImageBmp}, {L"Gif", kImageGif},
        {L"PNG", kImagePng},   {L"png", kImagePng},   {L"", kImageJpeg},   {L"tiff", kImageJpeg},
        {L".png", kImageJpeg}, {L"pngx", kImageJpeg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvImageType(c.text), c.code) << c.text;
}

// The codes are plain numbers here, so renumbering the types fails this test. Code 2 answers jpg
// and not jpeg, and 0 and 5, just outside the range, give an empty text.
TEST(ImageType, CodesGiveTheFirstExtensionOfTheirRow)
{
    EXPECT_EQ(ImageTypeExtension(1), L"bmp");
    EXPECT_EQ(ImageTypeExtension(2), L"jpg");
    EXPECT_EQ(ImageTypeExtension(3), L"gif");
    EXPECT_EQ(ImageTypeExtension(4), L"png");
    EXPECT_EQ(ImageTypeExtension(0), L"");
    EXPECT_EQ(ImageTypeExtension(5), L"");
}

TEST(ConvKind, ExtensionsChooseTheConverterInAnyCase)
{
    // One leading dot is allowed here, unlike in ConvImageType.
    EXPECT_EQ(ConvKindFromExtension(L"PPTX"), ConvKind::PowerPoint);
    EXPECT_EQ(ConvKindFromExtension(L".ppt"), ConvKind::PowerPoint);
    EXPECT_EQ(ConvKindFromExtension(L"doc"), ConvKind::Word);
    EXPECT_EQ(ConvKindFromExtension(L"Docx"), ConvKind::Word);
    EXPECT_EQ(ConvKindFromExtension(L"xls"), ConvKind::Print);
    EXPECT_EQ(ConvKindFromExtension(L"pdf"), ConvKind::Pdf);
    for (const wchar_t* picture : {L"png", L"jpg", L"jpeg", L"gif", L"TIF"})
        EXPECT_EQ(ConvKindFromExtension(picture), ConvKind::Image);
    // Known extensions must match whole: xls and TIF are accepted above, yet xlsx and tiff are
    // not. A lone dot counts as no extension.
    for (const wchar_t* unknown : {L"", L"xlsx", L"tiff", L"txt", L"."})
        EXPECT_FALSE(ConvKindFromExtension(unknown).has_value());
}

// Quoted commands end at the closing quote, but unquoted ones cannot simply be cut at the first
// space: C:\Program Files\Office\powerpnt.exe must still give powerpnt.exe. The name keeps its
// case, must end in .exe exactly (.EXEC gives nothing) and needs something before the extension.
TEST(ServerImageName, TheProgramsFileNameWithoutQuotesOrSwitches)
{
    const struct {
        const wchar_t* command;
        const wchar_t* name;
    } cases[] = {
        {L"\"C:\\Program Files\\Microsoft Office\\root\\Office16\\POWERPNT.EXE\" /automation",
         L"POWERPNT.EXE"},
        {L"C:\\PROGRA~1\\MICROS~1\\Office16\\WINWORD.EXE /Automation", L"WINWORD.EXE"},
        {L"C:\\Program Files\\Office\\powerpnt.exe", L"powerpnt.exe"},
        {L"  \"Z:\\work\\tests\\fake_powerpoint.exe\"", L"fake_powerpoint.exe"},
        {L"C:/tools/viewer.Exe -Embedding", L"viewer.Exe"},
        {L"C:\\Program Files\\Office\\POWERPNT.EXEC", L""},
        {L"rundll32.dll,Start", L""},
        {L"\".exe\"", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerImageName(c.command), c.name) << testing::PrintToString(std::wstring(c.command));
}

// The optional is dereferenced unchecked, so an extension listed here must be one that
// ConvKindFromExtension knows.
TEST(ConvKind, TheServiceConvertsOnlyWhatItReadsItself)
{
    for (const wchar_t* extension : {L"pdf", L"png", L"jpg", L"jpeg", L"gif", L"tif"})
        EXPECT_TRUE(ConvertedByService(*ConvKindFromExtension(extension))) << extension;
    for (const wchar_t* extension : {L"ppt", L"pptx", L"doc", L"docx", L"xls"})
        EXPECT_FALSE(ConvertedByService(*ConvKindFromExtension(extension))) << extension;
}

// A run of blanks that holds a control character becomes one space, so "\r\n" and three spaces
// shrink to one, while a run of plain spaces inside the title stays as it is. The literal with
// \x03 is split because the B after it would otherwise be read as another hex digit.
TEST(PageTitle, TrimsAndFoldsControlCharacters)
{
    const struct {
        const wchar_t* title;
        const wchar_t* clean;
    } cases[] = {
        {L"  First\tSecond  ", L"First Second"},
        {L"Line one\r\n   line two", L"Line one line two"},
        {L"     ", L""},
        {L"", L""},
        {L"Plain-Title_42", L"Plain-Title_42"},
        {L"Two  spaces stay", L"Two  spaces stay"},
        {L"A\x01\x02 \x03"
         L"B",
         L"A B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanPageTitle(c.title), c.clean);
}

// The first registration switch wins, and /Service counts only when there is none, whatever the
// order: "/Service /RegServer" registers. A word without its slash or dash, or with extra letters,
// is ignored and leaves Run.
TEST(ServerCommandLine, SwitchesAreWholeWordsInAnyCase)
{
    const struct {
        const wchar_t* line;
        ServerCommand command;
    } cases[] = {
        {L"/RegServer", ServerCommand::RegServer},
        {L"-regserver", ServerCommand::RegServer},
        {L"/REGSERVER", ServerCommand::RegServer},
        {L"/UnregServer", ServerCommand::UnregServer},
        {L"-unregserver /RegServer", ServerCommand::UnregServer},
        {L"/RegServer /UnregServer", ServerCommand::RegServer},
        {L"/Service", ServerCommand::Service},
        {L"/Service /RegServer", ServerCommand::RegServer},
        {L"/RegServerNow", ServerCommand::Run},
        {L"RegServer", ServerCommand::Run},
        {L"-Embedding", ServerCommand::Run},
        {L"", ServerCommand::Run},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseServerCommand(c.line), c.command) << c.line;
}

// A drive letter, colon and separator must come first, because C:a.pdf depends on the drive's
// current folder. Device names are refused as a file or a folder, with an extension or a trailing
// space before it, but only as whole names: com1.xls fails while com10.xls and console pass. A
// second colon would name a stream of the file.
TEST(DocumentPath, OnlyPlainLocalPathsAreOpened)
{
    // std::wstring keeps the length, so the case with 13 characters carries its null and the .jpg
    // behind it. As a plain pointer it would end at C:\a.pdf and look acceptable.
    const std::pair<std::wstring, bool> cases[] = {
        {L"C:\\lessons\\week 1.pptx", true},
        {L"d:/scans/page.jpg", true},
        {L"C:\\a\\..\\b\\notes.pdf", true},
        {L"C:\\console\\connect.pdf", true},
        {L"C:\\lpt\\com10.xls", true},
        {L"\\\\server\\share\\secret.pdf", false},
        {L"//server/share/secret.pdf", false},
        {L"\\\\.\\PhysicalDrive0", false},
        {L"\\\\?\\C:\\lessons\\a.pdf", false},
        {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\a.pdf", false},
        {L"\\??\\C:\\a.pdf", false},
        {L"\\\\?\\UNC\\server\\share\\a.pdf", false},
        {L"C:\\docs\\nul.pdf", false},
        {L"C:\\docs\\CON", false},
        {L"C:\\docs\\com1.xls", false},
        {L"C:\\docs\\Lpt9 .doc", false},
        {L"C:\\aux\\a.pdf", false},
        {L"C:\\docs\\a.pdf:hidden", false},
        {L"C:\\docs\\", false},
        {L"C:a.pdf", false},
        {L"lessons\\a.pdf", false},
        {L"\\lessons\\a.pdf", false},
        {std::wstring(L"C:\\a.pdf\0.jpg", 13), false},
        {L"", false},
    };
    for (const auto& [path, plain] : cases)
        EXPECT_EQ(IsPlainLocalPath(path), plain) << testing::PrintToString(path);
    // The three characters of the drive put this path just over the limit, so its length is what
    // gets it refused.
    EXPECT_FALSE(IsPlainLocalPath(L"C:\\" + std::wstring(kMaxDocumentPathChars, L'a')));
}

// The limits themselves are still allowed, and zero and negative values pass. Each refused request
// exceeds one limit by one with the other values at 0, so a failure points to a single check.
TEST(ConvLimits, RequestsAreBoundedAboveOnly)
{
    EXPECT_TRUE(PageRequestInRange(1024, 0, 153600));
    EXPECT_TRUE(PageRequestInRange(0, 0, 0));
    EXPECT_TRUE(PageRequestInRange(-1, -1, -1));
    EXPECT_TRUE(PageRequestInRange(kMaxPageSidePx, kMaxPageSidePx, kMaxPageImageBytes));
    EXPECT_FALSE(PageRequestInRange(kMaxPageSidePx + 1, 0, 0));
    EXPECT_FALSE(PageRequestInRange(0, kMaxPageSidePx + 1, 0));
    EXPECT_FALSE(PageRequestInRange(0, 0, kMaxPageImageBytes + 1));
}

TEST(PageSizeRule, RenderedAndPicturePagesFollowTheirRules)
{
    const struct {
        int64_t width, height, targetWidth, targetHeight;
        PixelSize rendered, picture;
    } cases[] = {
        {2480, 3508, 1024, 0, {1024, 1448}, {1024, 1448}},
        {2480, 3508, 0, 0, {1240, 1754}, {2480, 3508}},
        {800, 600, 0, 300, {400, 300}, {400, 300}},
        {800, 600, 100, 100, {100, 100}, {100, 100}},
        {1000, 1, 10, 0, {10, 0}, {10, 0}},
        // Large requests are worked out without wrapping.
        {16384, 16384, 0, 2000000000, {2000000000, 2000000000}, {2000000000, 2000000000}},
    };
    for (const auto& c : cases) {
        const PixelSize rendered = RenderedPageSize(c.width, c.height, c.targetWidth, c.targetHeight);
        const PixelSize picture = PicturePageSize(c.width, c.height, c.targetWidth, c.targetHeight);
        EXPECT_EQ(rendered.width, c.rendered.width);
        EXPECT_EQ(rendered.height, c.rendered.height);
        EXPECT_EQ(picture.width, c.picture.width);
        EXPECT_EQ(picture.height, c.picture.height);
    }
    // The size functions hand back such results unchanged, so this check is what turns away a page
    // without rows or one far too large.
    EXPECT_FALSE(PageSizeDrawable({10, 0}));
    EXPECT_FALSE(PageSizeDrawable({2000000000, 2000000000}));
    EXPECT_TRUE(PageSizeDrawable({1024, 1448}));
}

/*
 * Runs a converter to its end and records what it reported, and makes the files and the caller
 * identity such a run needs. RunToEnd binds callbacks that write into a ConversionLog, starts the
 * thread and waits for it, with or without dispatching messages. PDF documents are assembled as
 * text and pictures are drawn pixel by pixel, so the tests need no sample files. GDI+ is started
 * before the first test and shut down after the last, which PictureSize relies on.
 */
#include "ConverterTestSupport.h"

#include <windows.h>
#include <gdiplus.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/image/ImageCodec.h"

namespace tamo::convserver::test {

namespace {

// GDI+ runs for the whole test program, as it does in the server.
class GdiplusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

// Registration happens during static initialisation, before the tests run. The test framework owns
// the environment and deletes it, so the pointer is not freed here.
const auto* const g_gdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace

namespace {

// Waits for the thread while still serving this thread's message queue. Returns WAIT_OBJECT_0 when
// the thread has ended, WAIT_TIMEOUT, or WAIT_FAILED.
DWORD WaitDispatching(HANDLE thread, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return WAIT_TIMEOUT;
        // The time left is worked out anew on each round, so a steady flow of messages cannot
        // stretch the wait beyond the timeout.
        const DWORD woken =
            MsgWaitForMultipleObjects(1, &thread, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        // With one handle, WAIT_OBJECT_0 + 1 means that messages have arrived; every other result
        // ends the wait.
        if (woken != WAIT_OBJECT_0 + 1)
            return woken;
        MSG message;
        // The queue must be emptied, because the next wait wakes only for new input and not for
        // messages already seen.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}  // namespace

ConversionLog RunToEnd(CConvThread& converter, DWORD timeoutMs, Waiting waiting)
{
    ConversionLog log;
    CConvThread::Callbacks callbacks;
    callbacks.printing = [&log] { log.reports.push_back("printing"); };
    callbacks.converting = [&log] { log.reports.push_back("converting"); };
    callbacks.progress = [&log](LONG current, LONG total) {
        // Page 2 of 5 is recorded as "progress 2 5", so a test can compare the whole order of
        // reports as texts.
        log.reports.push_back("progress " + std::to_string(current) + " " + std::to_string(total));
    };
    callbacks.complete = [&log] { log.reports.push_back("complete"); };
    callbacks.error = [&log](HRESULT code, const wchar_t* text) {
        log.reports.push_back("error");
        log.errorCode = code;
        log.errorText = text ? text : L"";
    };
    // The callbacks are bound before the start so that the first reports are not missed.
    converter.BindCallbacks(std::move(callbacks));
    EXPECT_TRUE(converter.Start());
    const DWORD ended = waiting == Waiting::DispatchingMessages
                            ? WaitDispatching(converter.Handle(), timeoutMs)
                            : converter.Wait(timeoutMs);
    EXPECT_EQ(ended, WAIT_OBJECT_0) << "the converter did not end in time";
    log.exitCode = converter.ExitCode();
    return log;
}

TempFolder::TempFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    GUID guid{};
    CoCreateGuid(&guid);
    wchar_t name[64] = {};
    swprintf(name, 64, L"tamoconv%08lx%04x", static_cast<unsigned long>(guid.Data1), guid.Data2);
    // GetTempPathW ends its result with a backslash, so the name is added directly.
    m_path = std::wstring(temp) + name;
    CreateDirectoryW(m_path.c_str(), nullptr);
}

// Only files directly in the folder are deleted. RemoveDirectoryW removes nothing but an empty
// folder, so tests should not make subfolders here.
TempFolder::~TempFolder()
{
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((m_path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW(File(entry.cFileName).c_str());
        } while (FindNextFileW(find, &entry));
        // The search handle must be closed first, since it keeps the folder in use.
        FindClose(find);
    }
    RemoveDirectoryW(m_path.c_str());
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed assertion leaves only this function; the calling test goes on.
    ASSERT_TRUE(file.good());
}

std::string ReadBytes(const std::wstring& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Objects are numbered from 1 in the order given, and the trailer names object 1 as the root, so
// the catalog must come first.
std::string PdfOf(const std::vector<std::string>& objects, const char* version)
{
    std::string pdf = std::string("%PDF-") + version + "\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs each object's byte position. After "%PDF-1.4\n", which
        // is 9 bytes, the first object is at offset 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // Each entry must be exactly 20 bytes, which is why a space stands before the line end.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A negative statedCount writes the true number of pages; other values are written as given, so a
// test can make a document whose count is false.
std::string MakePdf(const std::vector<std::pair<int, int>>& pagePoints, long long statedCount)
{
    // Objects: 1 catalog, 2 page tree, then one page and one content stream per page.
    std::vector<std::string> objects;
    std::ostringstream kids;
    // Page i is object 3 + 2i and its content 4 + 2i, so the second page is object 5 with content
    // 6. The objects must be added below in that same order.
    for (size_t i = 0; i < pagePoints.size(); ++i)
        kids << (3 + 2 * i) << " 0 R ";
    const long long count = statedCount < 0 ? static_cast<long long>(pagePoints.size()) : statedCount;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids.str() + "] /Count " + std::to_string(count) + " >>");
    for (size_t i = 0; i < pagePoints.size(); ++i) {
        const auto [width, height] = pagePoints[i];
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                          std::to_string(height) + "] /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
        // A black bar per page number down the left side.
        std::ostringstream content;
        // Bars are 18 points apart, the first 36 below the top: the second page at height 792 has
        // bars at 756 and 738.
        for (size_t bar = 0; bar <= i; ++bar)
            content << "18 " << (height - 36 - static_cast<int>(bar) * 18) << " 72 9 re f\n";
        const std::string stream = content.str();
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                          "endstream");
    }
    return PdfOf(objects, "1.4");
}

// The fixed seed gives the same pixels on each run, and the noise keeps the picture from
// compressing as well as a smooth gradient would.
void WriteTestPicture(const std::wstring& path, int32_t width, int32_t height)
{
    image::Image picture(width, height);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t noise = (seed >> 16) & 0x3f;
            // The mask keeps a sum above 255 out of the next channel: at x = 99 of 100, 252 + 63 =
            // 315 becomes 59.
            const uint32_t red = (x * 255 / width + noise) & 0xff;
            const uint32_t green = (y * 255 / height + noise) & 0xff;
            const uint32_t blue = ((x + y) * 127 / (width + height) + noise) & 0xff;
            picture.SetPixel(x, y, 0xff000000u | (red << 16) | (green << 8) | blue);
        }
    }
    // The ending is compared with case, so .PNG is saved as JPEG. The length check keeps the
    // subtraction from wrapping.
    const bool png = path.size() > 4 && path.compare(path.size() - 4, 4, L".png") == 0;
    image::SaveImageFile(picture, path, png ? image::ImageFormat::kPng : image::ImageFormat::kJpeg);
}

SIZE PictureSize(const std::wstring& path)
{
    // The bitmap keeps the file open until it is destroyed on return, after which the file can be
    // deleted.
    Gdiplus::Bitmap bitmap(path.c_str());
    if (bitmap.GetLastStatus() != Gdiplus::Ok)
        return {0, 0};
    return {static_cast<LONG>(bitmap.GetWidth()), static_cast<LONG>(bitmap.GetHeight())};
}

// A process token is a primary token, so it is duplicated as an impersonation token. The duplicate
// gets the access asked for in rights, which lets a test choose what the identity's handle may do.
// Null is returned if either step fails.
std::shared_ptr<const CallerIdentity> TestCaller(DWORD rights)
{
    HANDLE process = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process))
        return nullptr;
    HANDLE token = nullptr;
    const BOOL made =
        ::DuplicateTokenEx(process, rights, nullptr, SecurityImpersonation, TokenImpersonation, &token);
    ::CloseHandle(process);
    return made ? std::make_shared<const CallerIdentity>(token) : nullptr;
}

}  // namespace tamo::convserver::test

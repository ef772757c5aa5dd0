// The office import with the real progress dialog and a conversion server
// object of the test's own, made in process: what it is asked, how its
// statuses, progress and failures reach the board and the user, cancel
// while printing and while converting, and a server that stops answering.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZephConvServer.h"
#include "uikit/resource/ResourceIds.h"
#include "board/model/OlePicture.h"
#include "board/office/OfficeImport.h"
#include "board/stream/ApErrorCodes.h"
#include "platform/ui/AppModule.h"
#include "tests/support/TestBitmaps.h"

namespace {

namespace fs = std::filesystem;

// A server object that plays what the test sets up. Calls come on the job's
// thread; the test reads the record after the import.
class FakeServer : public IZephConvCtrl {
public:
    // What QueryConvStatus answers, one entry a call; the last one repeats
    // until `finish` is set, then STATUS_COMPLETED follows.
    std::vector<ConvStatus> statuses{STATUS_COMPLETED};
    // Set from a test's watcher thread while the job's thread polls, so it is atomic.
    std::atomic<bool> finish{false};
    long progress = 0;
    long total = 0;
    std::vector<std::wstring> pages;
    HRESULT startResult = S_OK;
    HRESULT statusResult = S_OK;
    HRESULT cancelResult = S_OK;
    // Text that Fail attaches as COM error information. When empty, a failing call returns its
    // bare HRESULT.
    std::wstring errorText;
    // While set, QueryConvStatus does not return: a hung server.
    HANDLE hang = nullptr;

    // StartConvert fills these on the job's thread; a width, height or size of -1 means it was not
    // called.
    std::wstring startedFile;
    std::wstring startedType;
    long startedWidth = -1, startedHeight = -1, startedMaxSize = -1;
    std::atomic<int> cancels{0};
    // Starts at 1 for the test's own share. After an import, 1 means the job released all it took,
    // and 2 means it still holds the object.
    std::atomic<long> references{1};

    // One pointer serves all three interfaces, and a successful query adds a reference that the
    // caller must release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IZephConvCtrl)) {
            *out = static_cast<IZephConvCtrl*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    // The test owns the object; the count only tells whether the job let go.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
    // Late binding is refused throughout, so a caller has to use the vtable methods below.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return E_NOTIMPL;
    }
    // Shares the script with QueryConvStatus: a read through either one uses up an entry.
    HRESULT STDMETHODCALLTYPE get_Status(ConvStatus* status) override { return QueryConvStatus(status); }
    HRESULT STDMETHODCALLTYPE get_Progress(long* value) override
    {
        *value = progress;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TotalPage(long* value) override
    {
        *value = total;
        return S_OK;
    }
    // The checks run in order: a hang blocks first, then a failing result is returned without
    // using up an entry, then the script is played. With {STATUS_CONVERTING} and `finish` unset,
    // the first call takes the entry and later calls repeat it through back(), until `finish`
    // turns the answer into STATUS_COMPLETED. The list must not be empty, because back() needs an
    // element.
    HRESULT STDMETHODCALLTYPE QueryConvStatus(ConvStatus* status) override
    {
        if (hang)
            WaitForSingleObject(hang, INFINITE);
        if (FAILED(statusResult))
            return Fail(statusResult);
        if (m_calls < statuses.size())
            *status = statuses[m_calls++];
        else
            *status = finish ? STATUS_COMPLETED : statuses.back();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryConvProgress(long*, long*, long*) override { return E_NOTIMPL; }
    // The index counts from 0. Beyond the list it fails without going through Fail, so no error
    // text is set: with one page served and a total of 2, index 1 gives E_INVALIDARG. The string
    // is allocated for the caller, who frees it under the COM rule for out parameters.
    HRESULT STDMETHODCALLTYPE GetPagePath(long index, BSTR* path) override
    {
        if (index < 0 || index >= static_cast<long>(pages.size()))
            return E_INVALIDARG;
        *path = SysAllocString(pages[static_cast<size_t>(index)].c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageTitle(long, BSTR*) override { return E_NOTIMPL; }
    // The arguments are recorded before the result is chosen, so a refused start leaves its record
    // too. A null BSTR is a valid empty string in COM, but a wstring cannot be assigned from a
    // null pointer, hence the checks.
    HRESULT STDMETHODCALLTYPE StartConvert(BSTR file, BSTR type, long width, long height,
                                           long maxSize) override
    {
        startedFile = file ? file : L"";
        startedType = type ? type : L"";
        startedWidth = width;
        startedHeight = height;
        startedMaxSize = maxSize;
        return FAILED(startResult) ? Fail(startResult) : S_OK;
    }
    // A refused cancel is counted as well, so the test can see that the server was asked.
    HRESULT STDMETHODCALLTYPE Cancel() override
    {
        ++cancels;
        return FAILED(cancelResult) ? Fail(cancelResult) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageDim(long, long*, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPageWidth(long, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPageHeight(long, long*) override { return E_NOTIMPL; }

private:
    // Puts errorText where a COM caller looks for it and hands back hr. Error information belongs
    // to a thread, and this works because the call runs directly on the caller's thread.
    // SetErrorInfo keeps its own reference, so both local ones are released here.
    HRESULT Fail(HRESULT hr)
    {
        ICreateErrorInfo* create = nullptr;
        if (!errorText.empty() && SUCCEEDED(CreateErrorInfo(&create))) {
            create->SetDescription(const_cast<LPOLESTR>(errorText.c_str()));
            IErrorInfo* info = nullptr;
            if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
                SetErrorInfo(0, info);
                info->Release();
            }
            create->Release();
        }
        return hr;
    }

    // Runs on from one import to the next on the same server. After a first import has used one
    // entry, a newly assigned one-entry list is answered through back(), which gives the same
    // status.
    size_t m_calls = 0;
};

// A 24-bit BMP of one colour.
void WriteBmp(const fs::path& path, int width, int height)
{
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anyone reads it.
    std::ofstream(path, std::ios::binary) << tamo::test::SolidBmpBytes(width, height, RGB(0x40, 0x40, 0x40));
}

// Hang guards only: on a loaded machine the dialog and its first report can take many seconds.
constexpr DWORD kHangGuardMs = 60000;

// Searches top-level windows by title and looks at least once, even with a time-out of 0. Returns
// null when the time runs out.
HWND FindProgressDialog(DWORD timeoutMs = kHangGuardMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    do {
        if (HWND dialog = FindWindowW(nullptr, L"Converting Progress"))
            return dialog;
        Sleep(20);
    } while (GetTickCount64() < deadline);
    return nullptr;
}

// Polls every 20 ms. The condition is tested before the deadline, so one that came true during the
// last sleep still counts.
template <typename Condition>
bool Eventually(Condition condition, DWORD timeoutMs = kHangGuardMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(20);
    }
    return true;
}

class OfficeImportTest : public ::testing::Test {
protected:
    // Runs once for the suite. GDI+ must be up before a picture is decoded, and the progress bar's
    // window class must be registered before a dialog that contains one is created.
    static void SetUpTestSuite()
    {
        tamo::ui::Module().Init(GetModuleHandleW(nullptr));
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&s_gdiplus, &input, nullptr);
        BackgroundPicture::SetDecoderFactory([] { return std::make_unique<OlePicture>(); });
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
    }

    static void TearDownTestSuite()
    {
        BackgroundPicture::SetDecoderFactory(nullptr);
        Gdiplus::GdiplusShutdown(s_gdiplus);
    }

    void SetUp() override
    {
        m_folder = fs::path(TAMO_TEST_OUTPUT) / "office-import";
        fs::create_directories(m_folder);
        // Leaves two pages with the first one current. The tests count from there: 2 means nothing
        // was added, and a changed current index shows.
        m_document.Clear();
        m_document.NewPage(-1);
        m_document.SelectPage(0);
    }

    // Runs the import with the fake; the failure it throws, if any.
    std::optional<CApException> Import(const std::string& path = "C:\\talks\\Lesson.PPTX",
                                       bool serverMissing = false)
    {
        // Stands in for creating the COM object. The reference added here belongs to the caller,
        // as with a real creation call, and brings the count to 2 while the job runs.
        auto factory = [this, serverMissing](IZephConvCtrl** out) -> HRESULT {
            if (serverMissing)
                return REGDB_E_CLASSNOTREG;
            m_server.AddRef();
            *out = &m_server;
            return S_OK;
        };
        try {
            ImportOfficeDocument(m_document, path, factory);
        } catch (const CApException& failure) {
            // Returned as a copy, so the code and message outlive the handler.
            return failure;
        }
        // Covers a quiet cancel as well as a completed import; tests tell them apart by the page
        // count and `cancels`.
        return std::nullopt;
    }

    // Presses the dialog's Cancel from another thread once `ready` holds.
    template <typename Ready>
    std::thread CancelWhen(Ready ready)
    {
        // `ready` is copied, but whatever it captured by reference must live until the caller
        // joins the thread. A failed ASSERT only leaves this lambda, so no cancel is sent then.
        // The message is posted, not sent, so this thread does not wait for the dialog to handle
        // it.
        return std::thread([ready] {
            HWND dialog = FindProgressDialog();
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(Eventually(ready));
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    }

    static inline ULONG_PTR s_gdiplus = 0;
    fs::path m_folder;
    FakeServer m_server;
    BoardDocument m_document;
};

TEST_F(OfficeImportTest, AppendsEveryPageWithItsPictureAndMakesTheLastCurrent)
{
    // Three different sizes, so a swapped or repeated page would show.
    const std::pair<int, int> sizes[] = {{64, 48}, {80, 60}, {40, 90}};
    for (size_t i = 0; i < 3; ++i) {
        const fs::path page = m_folder / ("page" + std::to_string(i) + ".bmp");
        WriteBmp(page, sizes[i].first, sizes[i].second);
        m_server.pages.push_back(page.wstring());
    }
    m_server.statuses = {STATUS_WAITING, STATUS_CONVERTING, STATUS_CONVERTING, STATUS_COMPLETED};
    m_server.progress = 2;
    m_server.total = 3;

    const std::optional<CApException> failure = Import();
    // The streamed text is evaluated only when the expectation fails, which is when `failure`
    // holds a value to read.
    EXPECT_FALSE(failure.has_value()) << failure->code << " " << failure->message;

    EXPECT_EQ(m_server.startedFile, L"C:\\talks\\Lesson.PPTX");
    // The type is the extension with its dot, in lower case: Lesson.PPTX gives .pptx.
    EXPECT_EQ(m_server.startedType, L".pptx");
    EXPECT_EQ(m_server.startedWidth, 1024);
    EXPECT_EQ(m_server.startedHeight, 0);
    EXPECT_EQ(m_server.startedMaxSize, 153600);
    // Two pages from SetUp plus three imported make 5, so the last index is 4 and the new pages
    // start at index 2.
    ASSERT_EQ(m_document.GetPageCount(), 5);
    EXPECT_EQ(m_document.GetCurrentIndex(), 4);
    for (int i = 0; i < 3; ++i) {
        RefPtr<BoardPage> page = m_document.GetPage(2 + i);
        int32_t width = 0, height = 0;
        page->GetSize(width, height);
        EXPECT_EQ(width, sizes[i].first) << "page " << i;
        EXPECT_EQ(height, sizes[i].second) << "page " << i;
        EXPECT_FALSE(page->Picture().IsEmpty()) << "page " << i;
    }
    EXPECT_EQ(m_server.references, 1) << "the job let go of the server";
}

TEST_F(OfficeImportTest, UnknownTotalShowsARangeOfTen)
{
    // The single status repeats until the watcher sets `finish`, which keeps the dialog up while
    // its bar is read.
    m_server.statuses = {STATUS_CONVERTING};
    m_server.progress = 13;
    m_server.total = 0;
    std::atomic<int> high{-1}, position{-1};
    std::thread watcher([&] {
        // The dialog can be found before its controls are made.
        HWND bar = nullptr;
        Eventually([&] {
            bar = GetDlgItem(FindProgressDialog(), IDC_PROGRESS_BAR);
            return bar && SendMessageW(bar, PBM_GETRANGE, FALSE, 0) == 10;
        });
        // With FALSE, PBM_GETRANGE returns the upper limit. A new bar has 100, so waiting for 10
        // above shows that the import has set its own range.
        high = static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
        position = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
        // Set even when the wait above timed out, because otherwise the import would never
        // complete and the join would hang.
        m_server.finish = true;
    });
    EXPECT_FALSE(Import().has_value());
    watcher.join();
    EXPECT_EQ(high, 10);
    // The position wraps within 0 to 10: a progress of 13 shows as 2.
    EXPECT_EQ(position, 13 % 11);
    EXPECT_EQ(m_document.GetPageCount(), 2) << "no pages were served";
}

TEST_F(OfficeImportTest, FailuresReachTheUserWithTheirCodeAndTextAndAddNoPage)
{
    const fs::path good = m_folder / "good.bmp";
    const fs::path bad = m_folder / "bad.jpg";
    WriteBmp(good, 32, 32);
    std::ofstream(bad, std::ios::binary) << "not a picture at all";

    struct Case {
        const char* name;
        bool serverMissing;
        HRESULT start, status;
        std::vector<std::wstring> pages;
        long total;
        int32_t code;
        const char* text;
    };
    // The last two cases both announce two pages. One serves an unreadable second file, the other
    // refuses index 1.
    const Case cases[] = {
        {"server missing",
         true,
         S_OK,
         S_OK,
         {},
         0,
         kErrConvertServerMissing,
         "Failed to create document convert object"},
        {"unknown type", false, E_FAIL, S_OK, {}, 0, kErrOfficeImportFailed, "Unknown document type"},
        {"error state", false, S_OK, E_FAIL, {}, 0, kErrOfficeImportFailed, "Unknown document type"},
        {"bad page image", false, S_OK, S_OK, {good.wstring(), bad.wstring()}, 2, kErrInvalidImageFormat, ""},
        {"page not served", false, S_OK, S_OK, {good.wstring()}, 2, kErrOfficeImportFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One server serves all cases, so each round sets every field a former round may have
        // changed.
        m_server.startResult = c.start;
        m_server.statusResult = c.status;
        m_server.pages = c.pages;
        m_server.total = c.total;
        // Only the two cases that expect a text with kErrOfficeImportFailed get one from the
        // server. "page not served" has the same code but expects an empty message.
        m_server.errorText = c.code == kErrOfficeImportFailed && c.text[0] && !c.serverMissing
                                 ? L"Unknown document type"
                                 : L"";
        // Each failure comes without the user pressing anything, even one
        // that happens before the dialog is up.
        const std::optional<CApException> failure = Import("C:\\notes.txt", c.serverMissing);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, c.code);
        EXPECT_EQ(failure->message, c.text);
        // Holds for "bad page image" too, where the first picture is good: one failing page means
        // that none is added.
        EXPECT_EQ(m_document.GetPageCount(), 2);
        EXPECT_EQ(m_server.references, 1);
    }
}

TEST_F(OfficeImportTest, CancelWhilePrintingEndsQuietlyWhileConvertingReportsTheRefusal)
{
    // This status repeats and `finish` stays unset, so only the cancel can end the import.
    m_server.statuses = {STATUS_PRINTING};
    std::thread cancel = CancelWhen([&] { return true; });
    EXPECT_FALSE(Import().has_value()) << "a cancel is no failure";
    cancel.join();
    EXPECT_EQ(m_server.cancels, 1);
    EXPECT_EQ(m_document.GetPageCount(), 2);

    // The server refuses a cancel once it converts.
    m_server.statuses = {STATUS_CONVERTING};
    m_server.cancelResult = E_ABORT;
    m_server.errorText.clear();
    // The thread object is reused, which is allowed only because it was joined: assigning to a
    // joinable std::thread ends the program.
    cancel = CancelWhen([&] { return true; });
    const std::optional<CApException> failure = Import();
    cancel.join();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, kErrOfficeImportFailed);
    // The count runs on from the first half: one cancel there and one here.
    EXPECT_EQ(m_server.cancels, 2);
    EXPECT_EQ(m_document.GetPageCount(), 2);
    EXPECT_EQ(m_server.references, 1);
}

// A server that stops answering: the cancel gives up waiting after its
// time-out, and the job, still inside the server's call, keeps what it uses
// alive until the call comes back.
TEST_F(OfficeImportTest, AHungServerIsLeftBehindSafely)
{
    // Manual reset, so once set it lets every later status call through as well.
    HANDLE hang = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_server.statuses = {STATUS_PRINTING};
    m_server.hang = hang;
    std::thread cancel = CancelWhen([] { return true; });
    const ULONGLONG started = GetTickCount64();
    EXPECT_FALSE(Import().has_value());
    cancel.join();
    // A lower bound only: the import must have waited for the hung call and not returned at once
    // on the cancel.
    EXPECT_GE(GetTickCount64() - started, 29000u);
    EXPECT_EQ(m_document.GetPageCount(), 2);
    EXPECT_EQ(m_server.references, 2) << "the job still holds the server";

    SetEvent(hang);
    // The server is a member of the fixture, so the job must release it before the test ends.
    EXPECT_TRUE(Eventually([&] { return m_server.references == 1; })) << "the job ended and let go";
    // Cleared and closed only after the job let go, because its thread reads this handle.
    m_server.hang = nullptr;
    CloseHandle(hang);
}

}  // namespace

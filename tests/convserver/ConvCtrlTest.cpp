// The conversion control object in the test's own process, driven by
// scripted converters: statuses, argument rules, errors with their texts and
// event-log entries, page lists, cancel and release.
#include <gtest/gtest.h>
#include <objsafe.h>

#include <chrono>
#include <thread>

#include "ConvTestSupport.h"
#include "ScriptedConverter.h"
#include "ScriptedConverterSet.h"
#include "convserver/control/CZephConvCtrl.h"
#include "convserver/threads/ConverterReaper.h"
#include "convserver/threads/ErrorText.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ServerLocks.h"
#include "platform/com/TypeLibrary.h"
#include "platform/ui/Bstr.h"
#include "platform/ui/ComPtr.h"

using namespace tamo::convserver;
using namespace tamo::convserver::test;
using tamo::ui::Bstr;
using tamo::ui::ComPtr;
using namespace std::chrono_literals;

namespace {

// Upper limit handed to each WaitForStatus and WaitForError call in these tests. The scripts hold
// themselves at "step" lines, so the limit should matter only when a conversion is stuck.
constexpr auto kStatusWait = 10s;

// Any failure to read the attributes counts as "not there", and a folder would count as there. The
// tests ask it about page files, before and after their control object is released.
bool FileExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Shared ground for the control tests: a COM apartment, the type information, and a converter set
// that the tests both feed and question. Each control object is a local of its test, so it is
// released before TearDown ends COM and before the members it was given are destroyed.
class ConvCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // S_FALSE, which COM gives when the thread is already initialised in the same mode, is
        // accepted too; it also needs the matching CoUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // The test program carries the server's type library as its own.
        tamo::com::LoadTypeInfo(tamo::com::ModulePath(nullptr), IID_IZephConvCtrl,
                                m_typeInfo.ReleaseAndGetAddressOf());
    }
    void TearDown() override
    {
        // The members are destroyed only after TearDown has returned, so without this line the
        // type information would be released after CoUninitialize.
        m_typeInfo.Reset();
        ::CoUninitialize();
    }

    // Names no CallerScope, so the object gets the default one, under which local documents of all
    // kinds are taken. The object works on the fixture's own converter set, which is why a test
    // can read LastKind and LastRequest after a start.
    ComPtr<IZephConvCtrl> NewControl()
    {
        ComPtr<IZephConvCtrl> control;
        EXPECT_EQ(CZephConvCtrl::CreateInstance(m_converters, m_typeInfo.Get(), IID_IZephConvCtrl,
                                                reinterpret_cast<void**>(control.ReleaseAndGetAddressOf())),
                  S_OK);
        return control;
    }

    // The defaults make an ordinary request: jpg, 1024 wide, height left at 0, and 153600 bytes
    // (150 x 1024) as the budget, which reaches the converter as maxImageBytes. The temporary
    // strings live until StartConvert has returned, and no longer.
    static HRESULT Start(IZephConvCtrl* control, const std::wstring& path, const wchar_t* type = L"jpg",
                         LONG width = 1024, LONG height = 0, LONG budget = 153600)
    {
        return control->StartConvert(Bstr(path).Get(), Bstr(type).Get(), width, height, budget);
    }

    RecordingEventSink m_events;
    ScriptedConverterSet m_converters;
    ComPtr<ITypeInfo> m_typeInfo;
    // A "step" line in a script holds the converter until this event is signalled or the
    // conversion is cancelled. A "hang" line ignores the cancel and waits for m_release.
    NamedEvent m_step{kStepEventName};
    NamedEvent m_release{kReleaseEventName};
};

TEST_F(ConvCtrlTest, RunsThroughEveryStatusToItsPages)
{
    // The two steps hold the script first in printing and then at progress 1 of 2, so that polling
    // cannot miss either state. The blanks around the second title are deliberate: those before it
    // are dropped and those after it are kept.
    ScriptFile script(L".pdf",
                      {"printing", "step", "converting", "progress 1 2", "step", "page 800 600 Title one",
                       "page 800 1131   Title two  ", "progress 2 2", "complete"});
    ComPtr<IZephConvCtrl> control = NewControl();
    // Starts at a value other than the expected one, so the check fails if get_Status returns S_OK
    // without writing.
    ConvStatus status = STATUS_ERROR;
    ASSERT_EQ(control->get_Status(&status), S_OK);
    EXPECT_EQ(status, STATUS_READY);

    ASSERT_EQ(Start(control.Get(), script.Path()), S_OK);
    EXPECT_EQ(WaitForStatus(control.Get(), STATUS_PRINTING, kStatusWait), STATUS_PRINTING);
    m_step.Signal();
    EXPECT_EQ(WaitForStatus(control.Get(), STATUS_CONVERTING, kStatusWait), STATUS_CONVERTING);
    LONG current = 0, total = 0, polled = 0;
    // The script reports "converting" and "progress 1 2" one after the other with no step between
    // them, so the status can be seen before the progress is. The loop gives the progress 500 x 10
    // ms, about 5 s, to arrive.
    for (int i = 0; i < 500 && current != 1; ++i) {
        ASSERT_EQ(control->QueryConvProgress(&current, &total, &polled), S_OK);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(current, 1);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(polled, STATUS_CONVERTING);
    m_step.Signal();
    ASSERT_EQ(WaitForStatus(control.Get(), STATUS_COMPLETED, kStatusWait), STATUS_COMPLETED);

    ASSERT_EQ(control->get_TotalPage(&total), S_OK);
    EXPECT_EQ(total, 2);
    // The current page now comes from the script's last report, "progress 2 2".
    ASSERT_EQ(control->get_Progress(&current), S_OK);
    EXPECT_EQ(current, 2);
    BSTR text = nullptr;
    ASSERT_EQ(control->GetPagePath(0, &text), S_OK);
    const std::wstring firstPage = Str(text);
    // Checked while the object still lives; otherwise the check after the release would also pass
    // for a file that was never written.
    EXPECT_TRUE(FileExists(firstPage));
    ASSERT_EQ(control->GetPageTitle(1, &text), S_OK);
    EXPECT_EQ(Str(text), L"Title two  ");
    LONG width = 0, height = 0;
    ASSERT_EQ(control->GetPageDim(1, &width, &height), S_OK);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 1131);
    ASSERT_EQ(control->GetPageWidth(0, &width), S_OK);
    ASSERT_EQ(control->GetPageHeight(0, &height), S_OK);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_TRUE(m_events.Has(L"CopyPageInfo: total 2 pages", kEventPlain, EventType::Information));
    EXPECT_TRUE(m_events.Has(L"complete", kEventPlain, EventType::Information));

    // One object, one conversion.
    EXPECT_EQ(Start(control.Get(), script.Path()), E_ABORT);
    // The page files live as long as the object.
    control.Reset();
    EXPECT_FALSE(FileExists(firstPage));
}

TEST_F(ConvCtrlTest, ArgumentAndStatusRules)
{
    // The step holds the converter in converting, which gives the test time to try Cancel in that
    // state. The single page makes 0 the one valid index.
    ScriptFile script(L".png", {"converting", "step", "page 10 20 Only", "complete"});
    ComPtr<IZephConvCtrl> control = NewControl();
    EXPECT_EQ(control->get_Status(nullptr), E_POINTER);
    EXPECT_EQ(control->get_Progress(nullptr), E_POINTER);
    EXPECT_EQ(control->get_TotalPage(nullptr), E_POINTER);
    LONG a = 0, b = 0;
    EXPECT_EQ(control->QueryConvProgress(&a, &b, nullptr), E_POINTER);
    BSTR text = nullptr;
    // The same call in the same ready state gives E_POINTER here and E_ABORT on the next line, so
    // the pointer is tested before the status.
    EXPECT_EQ(control->GetPagePath(0, nullptr), E_POINTER);
    EXPECT_EQ(control->GetPagePath(0, &text), E_ABORT);
    EXPECT_EQ(control->GetPageTitle(0, &text), E_ABORT);
    EXPECT_EQ(control->GetPageDim(0, &a, &b), E_ABORT);
    EXPECT_EQ(control->Cancel(), E_ABORT);  // ready
    EXPECT_EQ(control->StartConvert(nullptr, Bstr(L"jpg").Get(), 0, 0, 0), E_POINTER);
    EXPECT_EQ(control->StartConvert(Bstr(script.Path()).Get(), nullptr, 0, 0, 0), E_POINTER);
    // Sizes a client may ask for are bounded; the object stays ready.
    EXPECT_EQ(Start(control.Get(), script.Path(), L"jpg", 20000, 0), E_INVALIDARG);
    // Width and budget are each tried alone beyond their bounds. Unlike a start that fails on its
    // document, these refusals do not use up the object: the valid start further down still
    // succeeds.
    EXPECT_EQ(Start(control.Get(), script.Path(), L"jpg", 1024, 0, 0x7FFFFFFF), E_INVALIDARG);
    ConvStatus status = STATUS_ERROR;
    ASSERT_EQ(control->get_Status(&status), S_OK);
    EXPECT_EQ(status, STATUS_READY);

    ASSERT_EQ(Start(control.Get(), script.Path()), S_OK);
    ASSERT_EQ(WaitForStatus(control.Get(), STATUS_CONVERTING, kStatusWait), STATUS_CONVERTING);
    EXPECT_EQ(control->Cancel(), E_ABORT);  // converting
    m_step.Signal();
    ASSERT_EQ(WaitForStatus(control.Get(), STATUS_COMPLETED, kStatusWait), STATUS_COMPLETED);
    EXPECT_EQ(control->Cancel(), E_ABORT);  // completed
    // Just outside the list on either side: with one page, -1 and 1 are both refused. The code is
    // E_INVALIDARG now that the list exists, where it was E_ABORT before the conversion.
    EXPECT_EQ(control->GetPagePath(-1, &text), E_INVALIDARG);
    EXPECT_EQ(control->GetPagePath(1, &text), E_INVALIDARG);
    EXPECT_EQ(control->GetPageDim(1, &a, &b), E_INVALIDARG);
    // Page queries write only through the pointers they are given.
    EXPECT_EQ(control->GetPageWidth(0, nullptr), S_OK);
    EXPECT_EQ(control->GetPageDim(0, nullptr, &b), S_OK);
    EXPECT_EQ(b, 20);
}

TEST_F(ConvCtrlTest, RequestsReachTheConverterOfTheirKind)
{
    const struct {
        const wchar_t* extension;
        const wchar_t* convType;
        ConvKind kind;
        int imageType;
    } cases[] = {
        {L"Slides.PPTX", L"PNG", ConvKind::PowerPoint, 4},
        {L".doc", L"", ConvKind::Word, 2},
        {L".xls", L"tiff", ConvKind::Print, 2},
        {L".Pdf", L".png", ConvKind::Pdf, 2},
        {L".tif", L"gif", ConvKind::Image, 3},
    };
    // Extensions and type names match in any case. A type name must come without its dot: "PNG"
    // gives 4, but ".png" gives 2, the same value as "tiff" and the empty text, so an unrecognised
    // type falls back instead of failing the start.
    for (const auto& c : cases) {
        ScriptFile script(c.extension, {"converting"});
        ComPtr<IZephConvCtrl> control = NewControl();
        // Three different numbers, so that swapped arguments would show. The negative height is
        // passed on unchanged; the bounds on sizes do not refuse it.
        ASSERT_EQ(Start(control.Get(), script.Path(), c.convType, 640, -3, 99), S_OK) << c.extension;
        // Can be read at once, without waiting for a status, because the converter is chosen and
        // made inside StartConvert.
        EXPECT_EQ(m_converters.LastKind(), c.kind) << c.extension;
        EXPECT_EQ(m_converters.LastRequest().imageType, c.imageType) << c.extension;
        EXPECT_EQ(m_converters.LastRequest().documentPath, script.Path());
        EXPECT_EQ(m_converters.LastRequest().width, 640);
        EXPECT_EQ(m_converters.LastRequest().height, -3);
        EXPECT_EQ(m_converters.LastRequest().maxImageBytes, 99);
    }
}

TEST_F(ConvCtrlTest, UnknownDocumentTypeFailsWithItsText)
{
    // An extension outside the known ones, none at all, and a dot that belongs to a folder name.
    // In the last path the text after the final dot is "v2\file", which must not be taken for a
    // document type.
    for (const wchar_t* name :
         {L"C:\\lessons\\sheet.xlsx", L"C:\\lessons\\noextension", L"C:\\dir.v2\\file"}) {
        ComPtr<IZephConvCtrl> control = NewControl();
        EXPECT_EQ(Start(control.Get(), name), E_FAIL) << name;
        std::wstring source;
        EXPECT_EQ(TakeErrorDescription(&source), L"Unknown document type");
        EXPECT_EQ(source, L"ZephConvServer.ZephConvCtrl.1");

        ConvStatus status = STATUS_READY;
        // After a failed start the status queries return the stored failure as their own result
        // and leave the output untouched, so a client has to look at the returned code before the
        // value.
        EXPECT_EQ(control->get_Status(&status), E_FAIL);
        EXPECT_EQ(status, STATUS_READY);  // nothing written
        EXPECT_EQ(TakeErrorDescription(), L"Unknown document type");
        LONG a = 0, b = 0, c = 0;
        EXPECT_EQ(control->QueryConvProgress(&a, &b, &c), E_FAIL);
        EXPECT_EQ(control->QueryConvStatus(&status), E_FAIL);
        BSTR text = nullptr;
        EXPECT_EQ(control->GetPageTitle(0, &text), E_ABORT);
        // The failed start was this object's one conversion; even a path of a known type is now
        // refused with E_ABORT.
        EXPECT_EQ(Start(control.Get(), L"C:\\again.pdf"), E_ABORT);
    }
    EXPECT_TRUE(m_events.Has(L"Unknown document type", kEventPlain, EventType::Error));
}

TEST_F(ConvCtrlTest, ConverterErrorsReachTheClient)
{
    ScriptFile script(L".jpg", {"converting", "error 80070005 The picture is locked"});
    ComPtr<IZephConvCtrl> control = NewControl();
    // The start itself succeeds, because the converter fails later on its own thread; the client
    // learns of it from the next status query.
    ASSERT_EQ(Start(control.Get(), script.Path()), S_OK);
    EXPECT_EQ(WaitForError(control.Get(), kStatusWait), E_ACCESSDENIED);
    EXPECT_EQ(TakeErrorDescription(), L"The picture is locked");
    LONG total = 0;
    EXPECT_EQ(control->get_TotalPage(&total), E_ACCESSDENIED);
    EXPECT_TRUE(m_events.Has(L"The picture is locked", kEventGeneralFailure, EventType::Error));
    // The same failure is logged twice, once as the bare text and once with its code. The code is
    // written as a signed decimal: 0x80070005 is 2147942405 unsigned, and less 4294967296 that is
    // -2147024891.
    EXPECT_TRUE(m_events.Has(L"Error(-2147024891): The picture is locked", kEventPlain, EventType::Error));
}

// A converter that could not be made fails the start with its code; an
// application ended at its time limit gives the converter's own text, any
// other code the system's text for it.
TEST_F(ConvCtrlTest, AConverterThatCannotBeMadeFailsTheStartWithItsCode)
{
    const struct {
        const char* line;
        HRESULT code;
        std::wstring text;
    } cases[] = {
        {"refuse C0040004 Word did not finish the document within 300 s and was ended.",
         static_cast<HRESULT>(0xC0040004), L"Word did not finish the document within 300 s and was ended."},
        {"refuse 80070005 not this text", E_ACCESSDENIED, ComErrorText(E_ACCESSDENIED)},
    };
    for (const auto& c : cases) {
        ScriptFile script(L".doc", {c.line});
        ComPtr<IZephConvCtrl> control = NewControl();
        EXPECT_EQ(Start(control.Get(), script.Path()), c.code) << c.line;
        EXPECT_EQ(TakeErrorDescription(), c.text) << c.line;
    }
}

TEST_F(ConvCtrlTest, CancelOnlyWhilePrinting)
{
    // The test never signals the step: the cancel ends that wait, and "stop-if-cancelled" then
    // ends the script before it reaches "converting".
    ScriptFile script(L".xls", {"printing", "step", "stop-if-cancelled", "converting", "complete"});
    ComPtr<IZephConvCtrl> control = NewControl();
    ASSERT_EQ(Start(control.Get(), script.Path()), S_OK);
    ASSERT_EQ(WaitForStatus(control.Get(), STATUS_PRINTING, kStatusWait), STATUS_PRINTING);
    EXPECT_EQ(control->Cancel(), S_OK);
    ConvStatus status = STATUS_READY;
    ASSERT_EQ(control->get_Status(&status), S_OK);
    EXPECT_EQ(status, STATUS_CANCELED);
    // The converter sees the flag at its next test and stops there.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(control->get_Status(&status), S_OK);
    EXPECT_EQ(status, STATUS_CANCELED);
}

// A print conversion waits for the printer token and the print lock before
// it prints; another process may hold either for long. Cancel reaches it there.
TEST_F(ConvCtrlTest, CancelEndsAConversionStillWaitingToPrint)
{
    // The step comes before any report, so the object is still in the waiting status it has from
    // the start until the converter's first word.
    ScriptFile script(L".xls", {"step", "printing", "converting", "complete"});
    ComPtr<IZephConvCtrl> control = NewControl();
    // The count runs on through all tests of the program, so only the difference from this value
    // says anything about this converter.
    const int destroyedBefore = ScriptedConverter::DestroyedCount();
    ASSERT_EQ(Start(control.Get(), script.Path()), S_OK);
    ConvStatus status = STATUS_READY;
    ASSERT_EQ(control->get_Status(&status), S_OK);
    ASSERT_EQ(status, STATUS_WAITING);
    EXPECT_EQ(control->Cancel(), S_OK);
    ASSERT_EQ(control->get_Status(&status), S_OK);
    EXPECT_EQ(status, STATUS_CANCELED);
    EXPECT_EQ(control->Cancel(), E_ABORT) << "cancelled once";
    // The converter stopped waiting: releasing the object does not wait it out.
    const auto start = std::chrono::steady_clock::now();
    control.Reset();
    // Far below the ten seconds a release allows a converter that does not stop, so passing shows
    // that the cancel really ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(ScriptedConverter::DestroyedCount(), destroyedBefore + 1);
}

// A converter that reports after the cancel (it was past its last test of
// the flag) does not undo it.
TEST_F(ConvCtrlTest, ReportsAfterACancelLeaveItCancelled)
{
    // "hang" does not react to the cancel, so the reports behind it are certain to arrive after
    // it. The unusual "progress 7 9" marks the end of the script: a cancelled object still records
    // progress, and once 7 is seen the earlier reports have been handled.
    ScriptFile script(L".xls", {"hang", "printing", "converting", "complete", "progress 7 9"});
    ComPtr<IZephConvCtrl> control = NewControl();
    ASSERT_EQ(Start(control.Get(), script.Path()), S_OK);
    EXPECT_EQ(control->Cancel(), S_OK);
    m_release.Signal();
    // The progress comes after every report that could change the status.
    LONG current = 0;
    for (int i = 0; i < 1000 && current != 7; ++i) {
        ASSERT_EQ(control->get_Progress(&current), S_OK);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(current, 7);
    ConvStatus status = STATUS_READY;
    ASSERT_EQ(control->get_Status(&status), S_OK);
    EXPECT_EQ(status, STATUS_CANCELED);
}

TEST_F(ConvCtrlTest, PageEntriesAreCutAndMissingOnesStayEmpty)
{
    // The fake page has a path of 700 characters and a title of 300, which are cut to 512 and 256.
    // The missing page still takes its place in the list, so the total is 3 and "Third" stays at
    // index 2.
    ScriptFile script(L".ppt",
                      {"converting", "fake-page 700 300", "missing-page", "page 30 40 Third", "complete"});
    ComPtr<IZephConvCtrl> control = NewControl();
    ASSERT_EQ(Start(control.Get(), script.Path()), S_OK);
    ASSERT_EQ(WaitForStatus(control.Get(), STATUS_COMPLETED, kStatusWait), STATUS_COMPLETED);
    LONG total = 0;
    ASSERT_EQ(control->get_TotalPage(&total), S_OK);
    EXPECT_EQ(total, 3);
    BSTR text = nullptr;
    ASSERT_EQ(control->GetPagePath(0, &text), S_OK);
    EXPECT_EQ(Str(text).size(), 512u);
    ASSERT_EQ(control->GetPageTitle(0, &text), S_OK);
    EXPECT_EQ(Str(text).size(), 256u);
    ASSERT_EQ(control->GetPagePath(1, &text), S_OK);
    EXPECT_EQ(Str(text), L"");
    ASSERT_EQ(control->GetPageTitle(1, &text), S_OK);
    EXPECT_EQ(Str(text), L"");
    // Starts at -1 so that the zeros below must have been written by the call.
    LONG width = -1, height = -1;
    ASSERT_EQ(control->GetPageDim(1, &width, &height), S_OK);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    ASSERT_EQ(control->GetPageTitle(2, &text), S_OK);
    EXPECT_EQ(Str(text), L"Third");
}

TEST_F(ConvCtrlTest, ReleaseDuringAConversionCancelsAndWaits)
{
    ScriptFile script(L".pdf", {"printing", "step", "converting", "complete"});
    ComPtr<IZephConvCtrl> control = NewControl();
    const int destroyedBefore = ScriptedConverter::DestroyedCount();
    ASSERT_EQ(Start(control.Get(), script.Path()), S_OK);
    ASSERT_EQ(WaitForStatus(control.Get(), STATUS_PRINTING, kStatusWait), STATUS_PRINTING);
    const auto start = std::chrono::steady_clock::now();
    control.Reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Read straight after the release with no polling: when the converter stops in time, the
    // release itself waits for it and frees it.
    EXPECT_EQ(ScriptedConverter::DestroyedCount(), destroyedBefore + 1);
}

TEST_F(ConvCtrlTest, AHangingConverterIsLeftToTheReaper)
{
    // The "hang" line keeps the thread running through the cancel that the release sends, so the
    // release has to give up waiting.
    ScriptFile script(L".pdf", {"printing", "hang", "page 1 1 Late", "complete"});
    ComPtr<IZephConvCtrl> control = NewControl();
    const int destroyedBefore = ScriptedConverter::DestroyedCount();
    ASSERT_EQ(Start(control.Get(), script.Path()), S_OK);
    ASSERT_EQ(WaitForStatus(control.Get(), STATUS_PRINTING, kStatusWait), STATUS_PRINTING);

    const auto start = std::chrono::steady_clock::now();
    control.Reset();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The release waits its ten seconds, then leaves the converter hanging:
    // well short of the hang, however long a busy machine stretches the wait.
    EXPECT_GE(waited, 9s);
    EXPECT_LT(waited, 25s);
    // Not freed under its running thread, and not terminated.
    EXPECT_EQ(ScriptedConverter::DestroyedCount(), destroyedBefore);
    EXPECT_EQ(ConverterReaper::Instance().PendingCount(), 1u);

    // Once its thread ends (reporting into an object that is gone), it is freed.
    m_release.Signal();
    // The converter is now freed on another thread at a time of its own, so the test polls for up
    // to about 5 s instead of looking once.
    for (int i = 0; i < 500 && ScriptedConverter::DestroyedCount() == destroyedBefore; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ScriptedConverter::DestroyedCount(), destroyedBefore + 1);
    EXPECT_EQ(ConverterReaper::Instance().PendingCount(), 0u);
}

// A converter that runs until its event is set, whatever Cancel says.
class StuckConverter : public CConvThread {
public:
    explicit StuckConverter(HANDLE release) : CConvThread(ConvRequest{}), m_release(release) {}
    // Joined here and not left to the base class: the thread runs this class's Run and reads
    // m_release, and both must last until it has ended.
    ~StuckConverter() override { Join(); }
    LONG GetPageCount() const override { return 0; }
    bool GetPageInfo(LONG, std::wstring&, std::wstring&, PageSize&) const override { return false; }

protected:
    // Never looks at the cancel flag, so setting the event is the one way to end this thread.
    LONG Run() override
    {
        ::WaitForSingleObject(m_release, INFINITE);
        return 0;
    }

private:
    // Borrowed from the test, which closes the handle only after the reaper's block has ended.
    HANDLE m_release;
};

TEST(ConverterReaperTest, AHungConverterStopsHoldingTheServerAfterItsTime)
{
    // Manual reset and not yet set: once signalled it stays signalled, so the thread gets through
    // whenever it comes to wait.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(release);
    tamo::com::ServerLocks& locks = tamo::com::ServerLocks::Instance();
    const LONG before = locks.Count();
    {
        // A reaper of the test's own, apart from Instance(), so PendingCount covers just this
        // converter and the hold can be made short enough for the loop below.
        ConverterReaper reaper(300);
        auto converter = std::make_unique<StuckConverter>(release);
        ASSERT_TRUE(converter->Start());
        reaper.Adopt(std::move(converter));
        // Adopting a converter takes one server lock, which keeps the server process from ending
        // while the thread still runs.
        EXPECT_EQ(locks.Count(), before + 1) << "the server waits for the converter";
        for (int i = 0; i < 500 && locks.Count() != before; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(locks.Count(), before) << "but not for ever";
        // Giving back the lock and freeing the converter are separate: the server may now end, but
        // the object stays pending because its thread still uses it.
        EXPECT_EQ(reaper.PendingCount(), 1u);

        // It is still freed when it ends, without giving back a lock twice.
        ::SetEvent(release);
        for (int i = 0; i < 500 && reaper.PendingCount() != 0; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(reaper.PendingCount(), 0u);
        // The lock was given back when the hold ran out. Had the converter's end released it
        // again, the count would be one below its starting value.
        EXPECT_EQ(locks.Count(), before);
    }
    ::CloseHandle(release);
}

// Called by any local user (the service), an object opens only plain local
// files, and only as its caller: a network or device path is refused at
// once, and so is a caller COM cannot name (this in-process call).
TEST_F(ConvCtrlTest, ForAnyLocalUserOnlyTheCallersLocalFilesAreOpened)
{
    ScriptFile script(L".pdf", {"printing", "converting", "complete"});
    // The second text tells which check refused the path, since both give E_ACCESSDENIED.
    // "nul.pdf" lies on a local drive, but Windows can take NUL for a device even with an
    // extension. The script's path is an ordinary file, so it passes the path check and fails on
    // the missing caller.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"\\\\fileserver\\share\\lesson.pdf", L"own drives"},
        {L"\\\\.\\PhysicalDrive0", L"own drives"},
        {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x.pdf", L"own drives"},
        {L"C:\\lessons\\nul.pdf", L"own drives"},
        {script.Path(), L"identified"},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(testing::PrintToString(path));
        ComPtr<IZephConvCtrl> control;
        ASSERT_EQ(CZephConvCtrl::CreateInstance(m_converters, m_typeInfo.Get(), IID_IZephConvCtrl,
                                                reinterpret_cast<void**>(control.ReleaseAndGetAddressOf()),
                                                CallerScope::AnyLocalUser),
                  S_OK);
        // Clears the last request before each start, so the empty path checked below cannot be a
        // leftover. Assigning keeps the set at the same address, which the control object just
        // created goes on using.
        m_converters = ScriptedConverterSet();
        EXPECT_EQ(Start(control.Get(), path), E_ACCESSDENIED);
        EXPECT_NE(TakeErrorDescription().find(text), std::wstring::npos);
        ConvStatus status = STATUS_READY;
        EXPECT_EQ(control->get_Status(&status), E_ACCESSDENIED);
        EXPECT_TRUE(m_converters.LastRequest().documentPath.empty()) << "no converter was made";
    }
    // Run as its user, the same object takes the document.
    ComPtr<IZephConvCtrl> control = NewControl();
    EXPECT_EQ(Start(control.Get(), script.Path()), S_OK);
    EXPECT_EQ(WaitForStatus(control.Get(), STATUS_COMPLETED, kStatusWait), STATUS_COMPLETED);
}

// The service converts PDFs and pictures itself; a document that an office
// application would have to open (as the service, not as its caller) is
// refused by its type before anything is opened.
TEST_F(ConvCtrlTest, ForAnyLocalUserDocumentsOfficeApplicationsOpenAreRefused)
{
    // All of these calls lack an identified caller, yet the office types fail with
    // ERROR_NOT_SUPPORTED and the others with E_ACCESSDENIED. That difference shows the type is
    // judged before the caller.
    const std::pair<const wchar_t*, HRESULT> cases[] = {
        {L".ppt", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {L".PPTX", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {L".doc", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {L".docx", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {L".xls", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        // Taken on to the caller's identification, which this in-process call lacks.
        {L".pdf", E_ACCESSDENIED},
        {L".png", E_ACCESSDENIED},
    };
    for (const auto& [extension, code] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(extension)));
        ScriptFile document(extension, {"printing", "converting", "complete"});
        const std::wstring path = document.Path();
        ComPtr<IZephConvCtrl> control;
        ASSERT_EQ(CZephConvCtrl::CreateInstance(m_converters, m_typeInfo.Get(), IID_IZephConvCtrl,
                                                reinterpret_cast<void**>(control.ReleaseAndGetAddressOf()),
                                                CallerScope::AnyLocalUser),
                  S_OK);
        EXPECT_EQ(Start(control.Get(), path), code);
        const std::wstring text = TakeErrorDescription();
        // Compares two truths: the text must point to the server in the user's own session when
        // the type was refused, and must not when the caller could not be identified.
        EXPECT_EQ(text.find(L"conversion server of the user's own session") != std::wstring::npos,
                  code != E_ACCESSDENIED)
            << testing::PrintToString(text);
        ConvStatus status = STATUS_READY;
        EXPECT_EQ(control->get_Status(&status), code);
    }
    // The same documents are converted by a server that runs as its user.
    ScriptFile script(L".docx", {"printing", "converting", "complete"});
    ComPtr<IZephConvCtrl> control = NewControl();
    EXPECT_EQ(Start(control.Get(), script.Path()), S_OK);
    EXPECT_EQ(WaitForStatus(control.Get(), STATUS_COMPLETED, kStatusWait), STATUS_COMPLETED);
}

TEST_F(ConvCtrlTest, LateBoundCallsReachTheSameMethods)
{
    ComPtr<IZephConvCtrl> control = NewControl();
    ComPtr<IDispatch> dispatch = control.As<IDispatch>();
    ASSERT_TRUE(dispatch);
    UINT count = 0;
    ASSERT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    const struct {
        const wchar_t* name;
        DISPID id;
    } names[] = {{L"Status", 1},
                 {L"TotalPage", 3},
                 {L"querycONVstatus", 0x65},
                 {L"StartConvert", 0x69},
                 {L"GetPageHeight", 0x6d}};
    // Late-bound clients look names up without regard to case, hence the odd spelling of one of
    // them. Compiled clients may carry the numbers themselves, so changing an id would break them.
    for (const auto& n : names) {
        LPOLESTR name = const_cast<LPOLESTR>(n.name);
        DISPID id = 0;
        ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK) << n.name;
        EXPECT_EQ(id, n.id) << n.name;
    }
    LPOLESTR unknown = const_cast<LPOLESTR>(L"Convert");
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &unknown, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);

    DISPPARAMS none{};
    VARIANT result;
    ::VariantInit(&result);
    // 0x65 is the id found above for the status query. The C++ method writes through a pointer,
    // but a late-bound caller passes no argument and gets the value as the call's result, here as
    // a VT_I4.
    ASSERT_EQ(dispatch->Invoke(0x65, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr,
                               nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, STATUS_READY);
}

TEST_F(ConvCtrlTest, ClaimsNoSafetyForUntrustedCallers)
{
    ComPtr<IZephConvCtrl> control = NewControl();
    ComPtr<IObjectSafety> safety = control.As<IObjectSafety>(IID_IObjectSafety);
    ASSERT_TRUE(safety);
    // Set to 1 beforehand, so the zeros show that the object wrote both values itself.
    DWORD supported = 1, enabled = 1;
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                INTERFACESAFE_FOR_UNTRUSTED_CALLER),
              E_FAIL);
    // An interface the object does not have is answered with E_NOINTERFACE, even though no option
    // is being switched on; the E_FAIL above is for an interface it does have.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IPersist, INTERFACESAFE_FOR_UNTRUSTED_CALLER, 0),
              E_NOINTERFACE);

    ComPtr<ISupportErrorInfo> support = control.As<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IZephConvCtrl), S_OK);
    // Error texts are promised for the object's own interface only, so a client that asks about
    // IDispatch is told S_FALSE, which is a success code and not a failure.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(ConvCtrlTest, TheClassObjectRefusesAggregation)
{
    // The lambda keeps this plain pointer without a reference of its own. That holds because the
    // fixture keeps the type information until TearDown, after the factory is gone.
    ITypeInfo* info = m_typeInfo.Get();
    ComPtr<IClassFactory> factory;
    // Attach takes over the reference the new object starts with; an assignment would add a second
    // one and the factory would never be freed.
    factory.Attach(new tamo::com::ClassFactory([this, info](REFIID iid, void** object) {
        return CZephConvCtrl::CreateInstance(m_converters, info, iid, object);
    }));
    ComPtr<IUnknown> object;
    // Asks for IUnknown, the one interface COM allows when aggregating, so the refusal can only be
    // due to the outer object. The factory itself serves as that outer object, as any non-null
    // pointer would do.
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IUnknown,
                                      reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist,
                                      reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              E_NOINTERFACE);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IZephConvCtrl,
                                      reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              S_OK);
}

}  // namespace

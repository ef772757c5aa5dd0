// Device enumeration against the system device enumerator. Wine offers no
// capture devices, so the devices here are entries of a private category
// registered by the test, bound to system filters.
#include <gtest/gtest.h>

#include "recorder/EncDeviceEnum.h"

#include <string>
#include <vector>

#include "log/LogAppender.h"
#include "log/LogEvent.h"
#include "recorder/KernelLog.h"
#include "tests/fixtures/capture/RegisterTestSources.h"
#include "tests/fixtures/capture/TestSourceIds.h"

namespace morvu {
namespace {

// {6C1E4B1A-0E0F-4B53-9A3D-7A0C7E5D2B11}: a category that only this test fills.
const GUID kTestCategory = {0x6c1e4b1a, 0x0e0f, 0x4b53, {0x9a, 0x3d, 0x7a, 0x0c, 0x7e, 0x5d, 0x2b, 0x11}};
// The same id as kTestCategory in the registry's text form. The two must change together, or the
// devices are registered under a category that nobody enumerates.
const wchar_t kTestCategoryKey[] = L"CLSID\\{6C1E4B1A-0E0F-4B53-9A3D-7A0C7E5D2B11}";

std::wstring GuidText(REFGUID guid)
{
    // The text form takes 38 characters and a terminating zero, so 64 are enough.
    wchar_t text[64];
    StringFromGUID2(guid, text, 64);
    return text;
}

void SetString(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // The registry wants the size in bytes with the terminating zero included: "Camera" is 7
    // characters of 2 bytes, 14 in all.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Keeps the text of the events that pass the appender's own filter, for comparing after the call.
class KeptMessages : public LogAppender {
public:
    void Append(const LogEvent& event) override
    {
        if (IsLoggable(event))
            messages.push_back(event.message);
    }
    void Flush() override {}
    void Close() override {}
    std::vector<std::string> messages;
};

class DeviceEnumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // Removes what an interrupted run may have left behind; the test of the missing category
        // depends on the key not being there.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kTestCategoryKey);
    }
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kTestCategoryKey);
        CoUninitialize();
    }

    // Instance keys are listed in name order, so `instance` fixes the order.
    void AddDevice(const wchar_t* instance, const wchar_t* friendlyName, REFCLSID filter)
    {
        std::wstring path = std::wstring(kTestCategoryKey) + L"\\Instance\\" + instance;
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // The friendly name is what Names() lists and BindDevice searches for; the CLSID value
        // names the filter class that gets created.
        SetString(key, L"FriendlyName", friendlyName);
        SetString(key, L"CLSID", GuidText(filter));
        RegCloseKey(key);
    }

    static CLSID ClassOf(IBaseFilter* filter)
    {
        // Stays GUID_NULL when the filter does not give its class, so a comparison with a real
        // class then fails.
        CLSID clsid = GUID_NULL;
        filter->GetClassID(&clsid);
        return clsid;
    }
};

TEST_F(DeviceEnumTest, MissingCategoryGivesEmptyListNoFilterAndAWarning)
{
    RefPtr<KeptMessages> log(new KeptMessages);
    // The kernel log is shared, so the appender is taken off again before the checks. The test's
    // own reference keeps the messages readable afterwards.
    KernelLog().AddAppender(log);
    CEncDeviceEnum devices;
    devices.Enumerate(kTestCategory);
    KernelLog().RemoveAppender(log);
    EXPECT_TRUE(devices.Names().empty());
    EXPECT_EQ(log->messages,
              std::vector<std::string>{
                  "Cannot create device class enumerator. ensure there's one A/V device connected"});

    // A made-up pointer that is not null, so the null found afterwards must have been written by
    // BindDevice. Finding no device counts as S_OK, and callers have to check the pointer as well
    // as the result.
    IBaseFilter* filter = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_EQ(CEncDeviceEnum::BindDevice(kTestCategory, L"Camera", &filter), S_OK);
    EXPECT_EQ(filter, nullptr);
}

TEST_F(DeviceEnumTest, ListsNamesInOrderAndBindsFirstExactMatch)
{
    // Two devices share a name but have different filters, so the class of the bound filter tells
    // which one was chosen. The list keeps both names.
    AddDevice(L"a", L"Camera", CLSID_SmartTee);
    AddDevice(L"b", L"Camera", CLSID_AsyncReader);
    AddDevice(L"c", L"Microphone", CLSID_AsyncReader);

    CEncDeviceEnum devices;
    devices.Enumerate(kTestCategory);
    EXPECT_EQ(devices.Names(), (std::vector<std::wstring>{L"Camera", L"Camera", L"Microphone"}));

    IBaseFilter* filter = nullptr;
    EXPECT_EQ(CEncDeviceEnum::BindDevice(kTestCategory, L"Camera", &filter), S_OK);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(ClassOf(filter), CLSID_SmartTee);
    // The filter comes with a reference that the caller has to release.
    filter->Release();

    filter = nullptr;
    // Names are compared with their case: "camera" finds nothing, again with S_OK and a null
    // filter.
    EXPECT_EQ(CEncDeviceEnum::BindDevice(kTestCategory, L"camera", &filter), S_OK);
    EXPECT_EQ(filter, nullptr);
}

// Wine has no capture devices of its own: the test environment's are the
// test sources, found by their names and bound to their filters.
TEST_F(DeviceEnumTest, CaptureCategoriesHoldTheTestSources)
{
    ASSERT_EQ(testsources::RegisterTestSources(TAMO_FIXTURES_DIR), S_OK);
    // Each enumerator knows its own category, so Enumerate takes no argument here. The lists must
    // hold exactly one name each; a further capture device on the machine would fail the test.
    CEncAudioDeviceEnum audio;
    audio.Enumerate();
    CEncVideoDeviceEnum video;
    video.Enumerate();
    EXPECT_EQ(audio.Names(), std::vector<std::wstring>{testsources::kToneName});
    EXPECT_EQ(video.Names(), std::vector<std::wstring>{testsources::kCameraName});

    IBaseFilter* filter = nullptr;
    EXPECT_EQ(CEncDeviceEnum::BindDevice(CLSID_VideoInputDeviceCategory, testsources::kCameraName, &filter),
              S_OK);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(ClassOf(filter), testsources::kCameraClassId);
    filter->Release();
}

}  // namespace
}  // namespace morvu

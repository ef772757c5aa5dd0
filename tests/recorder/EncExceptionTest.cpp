/*
 * Checks the code and text that encoder exceptions carry, and that a handler for the base class
 * can still reach the device name.
 */
#include <gtest/gtest.h>

#include "recorder/EncException.h"

namespace morvu {
namespace {

TEST(EncException, DirectShowTextPrintsHresultInUpperHexWithoutPadding)
{
    struct Case {
        // Held as a signed number, so failure codes such as 0x80004005 are negative, yet they must
        // print as plain hex digits without a minus sign.
        std::int32_t hr;
        const char* text;
    };
    const Case cases[] = {
        {static_cast<std::int32_t>(0x80004005), "DirectShow Error: hr:80004005, info:render"},
        {0x1, "DirectShow Error: hr:1, info:render"},
        {static_cast<std::int32_t>(0x8004020b), "DirectShow Error: hr:8004020B, info:render"},
    };
    for (const Case& c : cases) {
        DirectShowException e(c.hr, "render");
        EXPECT_EQ(e.code, 11104);
        EXPECT_STREQ(e.what(), c.text);
    }
}

TEST(EncException, CaughtAsBaseKeepsCodeTextAndDeviceName)
{
    try {
        throw InvalidCaptureDeviceException("USB Camera", "Video device doesn't exist");
    } catch (const CEncException& e) {
        EXPECT_EQ(e.code, 11103);
        EXPECT_EQ(e.text, "Video device doesn't exist");
        // Works because the handler catches by reference; a copy of the base would have lost the
        // name.
        EXPECT_EQ(dynamic_cast<const InvalidCaptureDeviceException&>(e).deviceName, "USB Camera");
    }
}

}  // namespace
}  // namespace morvu

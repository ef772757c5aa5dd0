// Writes the sample settings the way Save does, for settings_file.py to
// inflate with Python's zlib and compare byte by byte.
#include <gtest/gtest.h>

#include <fstream>

#include "SettingsSample.h"

TEST(SettingsGolden, WritesSampleFile)
{
    std::ofstream file(TAMO_TEST_OUTPUT "/setting-golden.ini", std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(file);
    Sample().WriteCompressed(file);
    file.close();
    EXPECT_TRUE(file);
}

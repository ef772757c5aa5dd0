// The logger with the empty name sits on the root of the name tree. Its own
// program, since it becomes the parent of every top-level logger.
#include "log/Logger.h"
#include "log/LoggerRepository.h"

#include <gtest/gtest.h>

namespace {

TEST(RootLogger, EmptyNameAdoptsTheTopLevelLoggers)
{
    const Logger top = Logger::GetLogger("top");
    const Logger deep = Logger::GetLogger("unregistered.deep");
    const Logger below = Logger::GetLogger("top.below");
    const Logger root = Logger::GetLogger("");

    EXPECT_EQ(LoggerRepository::Instance().GetNode("")->GetLogger(), root);
    EXPECT_EQ(top.GetParent(), root);
    EXPECT_EQ(deep.GetParent(), root);
    EXPECT_EQ(below.GetParent(), top);
    EXPECT_TRUE(root.GetParent().IsEmpty());
    EXPECT_EQ(Logger::GetLogger("later").GetParent(), root);
}

}  // namespace

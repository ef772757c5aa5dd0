// The tool registry: one shared tool per name, handed out by exact name.
#include <gtest/gtest.h>

#include "board/tools/ToolRegistry.h"

namespace {

// Reference counts prove the sharing: one reference is the registry's, and each GetTool adds one
// to the same object. Both local references end with the loop pass.
TEST(ToolRegistryTest, HandsOutTheOneToolOfEachName)
{
    const char* const names[] = {"handwrite", "line", "rect", "circle", "arc", "underline", "erase"};
    ToolRegistry& registry = ToolRegistry::Instance();
    for (const char* name : names) {
        RefPtr<IDrawTool> first = registry.GetTool(name);
        ASSERT_TRUE(first) << name;
        EXPECT_STREQ(first->GetName(), name);
        // The registry's reference and ours.
        EXPECT_EQ(first->RefCount(), 2) << name;
        RefPtr<IDrawTool> second = registry.GetTool(name);
        EXPECT_EQ(second, first) << name << " is shared, not copied";
        EXPECT_EQ(first->RefCount(), 3) << name;
    }
}

// Case and a trailing space matter, and a pen's name or the text tool's is not found either.
// Unknown names, the empty one and null all give an empty reference.
TEST(ToolRegistryTest, RefusesNamesItDoesNotHold)
{
    for (const char* name : {"Line", "text", "brushpen", "line ", ""})
        EXPECT_FALSE(ToolRegistry::Instance().GetTool(name)) << '"' << name << '"';
    EXPECT_FALSE(ToolRegistry::Instance().GetTool(nullptr));
}

}  // namespace

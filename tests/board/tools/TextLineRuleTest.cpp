// The text tool's line rule: what is shown and stored for a typed text.
#include <gtest/gtest.h>

#include <string>

#include "board/tools/TextLineRule.h"

TEST(TextLineRule, SpacesBeforeLineBreaksAndOneAtTheEnd)
{
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"", ""},
        {"a", "a "},
        {"a ", "a "},
        {" ", " "},
        {"ab\r\ncd", "ab \r\ncd "},
        {"ab\r\n", "ab \r\n "},
        {"\r\n\r\n", " \r\n \r\n "},
        // A space already before the break still gets another.
        {"a \r\nb ", "a  \r\nb "},
        // A lone line feed is not a break of the edit field's kind.
        {"a\nb", "a\nb "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ApplyTextLineRule(c.typed), c.kept);
    }
}

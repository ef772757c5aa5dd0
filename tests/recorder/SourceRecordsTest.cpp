// The capture-source records: lookup by type, value copies, user-data sets.
#include <gtest/gtest.h>

#include "recorder/source/CEncSourceGroupList.h"

namespace morvu {
namespace {

// Checks that the capture-source records behave as plain values. Source and ListOf build a list
// with a single group, and the tests then look up sources by type, copy the list and change the
// copy. Copies have their own groups and sources but point to the same shared block. The user-data
// sets are tested apart from the lists, as sets keyed by name alone.
CEncSource Source(const wchar_t* type, const wchar_t* device)
{
    CEncSource s;
    s.type = type;
    s.scheme = L"device";
    s.input_source = device;
    return s;
}

CEncSourceGroupList ListOf(std::initializer_list<CEncSource> sources)
{
    CEncSourceGroup group;
    group.name = L"source group";
    group.source.assign(sources);
    CEncSourceGroupList list;
    list.source_group.push_back(group);
    return list;
}

TEST(SourceRecords, LookupTakesTheFirstExactTypeOfTheFirstGroup)
{
    struct Case {
        const char* what;
        CEncSourceGroupList list;
        const wchar_t* wanted;
        const wchar_t* found;  // null: no source
    };
    CEncSourceGroupList twoGroups = ListOf({Source(L"audio", L"Mic A")});
    // The group is copied out of the temporary list, which lives until the end of this statement.
    twoGroups.source_group.push_back(ListOf({Source(L"video", L"Cam B")}).source_group.front());
    const Case cases[] = {
        {"two audio sources", ListOf({Source(L"audio", L"Mic A"), Source(L"audio", L"Mic B")}), L"audio",
         L"Mic A"},
        {"upper case type", ListOf({Source(L"Audio", L"Mic A")}), L"audio", nullptr},
        {"trailing space", ListOf({Source(L"audio ", L"Mic A")}), L"audio", nullptr},
        {"video after audio", ListOf({Source(L"audio", L"Mic"), Source(L"video", L"Cam")}), L"video", L"Cam"},
        {"second group ignored", twoGroups, L"video", nullptr},
        {"no group", CEncSourceGroupList(), L"audio", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CEncSource* s = c.list.FindSource(c.wanted);
        if (!c.found) {
            EXPECT_EQ(s, nullptr);
        } else {
            // Stops the test here on null, before the next line would dereference it.
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->input_source, c.found);
        }
    }
}

TEST(SourceRecords, CopiesAreIndependentButShareTheInnerBlock)
{
    // Held by pointer so that the original can be destroyed while its copy lives on.
    auto original = std::make_unique<CEncSourceGroupList>(ListOf({Source(L"audio", L"Mic")}));
    CEncSourceGroupList copy = *original;
    EXPECT_EQ(copy.SharedData(), original->SharedData());
    copy.source_group[0].source[0].input_source = L"Other";
    EXPECT_EQ(original->source_group[0].source[0].input_source, L"Mic");

    // The builder's list goes first; the kept copy is untouched.
    original.reset();
    EXPECT_EQ(copy.FindSource(L"audio")->input_source, L"Other");
    EXPECT_NE(copy.SharedData(), nullptr);

    const auto* block = copy.SharedData();
    // Assigning a list to itself must neither drop the shared block nor empty the groups.
    CEncSourceGroupList& self = copy;
    copy = self;
    EXPECT_EQ(copy.SharedData(), block);
    EXPECT_EQ(copy.source_group.size(), 1u);
}

TEST(SourceRecords, UserDataSetsKeepOneValuePerNameInNameOrder)
{
    CEncUserData data;
    auto longValue = [](const wchar_t* name, std::int32_t value) {
        CEncUserLong v;
        v.name = name;
        v.value = value;
        return v;
    };
    EXPECT_TRUE(data.data_long.insert(longValue(L"rate", 1)).second);
    // The name is taken, so the insert is refused and the value stays 1.
    EXPECT_FALSE(data.data_long.insert(longValue(L"rate", 2)).second);
    data.data_long.insert(longValue(L"rat", 3));
    data.data_long.insert(longValue(L"Rate", 4));
    std::vector<std::wstring> names;
    for (const CEncUserLong& v : data.data_long)
        names.push_back(v.name);
    // Capital R sorts before small r, and "rat" before "rate" because it is a prefix of it.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Rate", L"rat", L"rate"}));
    // Only the name counts in the search: a probe with value 0 finds the entry holding 1.
    EXPECT_EQ(data.data_long.find(longValue(L"rate", 0))->value, 1);
}

TEST(SourceRecords, TypeNamesAreTheClassNames)
{
    EXPECT_STREQ(CEncSourceGroupList().TypeName(), "CEncSourceGroupList");
    EXPECT_STREQ(CEncSourceGroup().TypeName(), "CEncSourceGroup");
    EXPECT_STREQ(CEncSource().TypeName(), "CEncSource");
    EXPECT_STREQ(CEncUserData().TypeName(), "CEncUserData");
    EXPECT_STREQ(CEncUserString().TypeName(), "CEncUserString");
}

}  // namespace
}  // namespace morvu

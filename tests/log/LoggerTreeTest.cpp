// Logger handles, the name tree and its re-parenting, and levels. Every test
// uses its own top-level name, since the repository lives as long as the
// process.
#include "log/Logger.h"
#include "log/LoggerData.h"
#include "log/LoggerRepository.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first request for a name registers it and later ones find the same record. The order of
// these calls is thus the order in which the tree is built, which the tests below depend on.
Logger Get(const std::string& name)
{
    return Logger::GetLogger(name);
}

// Returns the children in the order the record holds them. The tests compare whole lists, so they
// also pin down where a re-parented logger ends up.
std::vector<std::string> ChildNames(const Logger& logger)
{
    std::vector<std::string> names;
    for (LoggerData* child : logger.GetData()->children) {
        names.push_back(child->name);
    }
    return names;
}

// Gives the nearest registered ancestor, not the name one component shorter. The placeholder keeps
// "no parent" apart from a parent whose name is empty.
std::string ParentName(const Logger& logger)
{
    const Logger parent = logger.GetParent();
    return parent.IsEmpty() ? "<none>" : parent.GetName();
}

TEST(LoggerHandle, SameNameGivesTheSameRecord)
{
    const Logger first = Get("same.x");
    const Logger second = Get("same.x");
    EXPECT_EQ(first, second);
    // The level lives in the shared record and not in the handle, which is why it can be set
    // through a const handle and read through another.
    first.SetLevel(LogLevels::FINE);
    EXPECT_EQ(second.GetLevel(), LogLevels::FINE);
    EXPECT_EQ(second.GetName(), "same.x");
}

TEST(LoggerHandle, CopiesShareAndCountTheRecord)
{
    Logger a = Get("count.a");
    LoggerData* data = a.GetData();
    // Others may hold references as well, so the checks count from this value and not from zero.
    const int before = data->refcount.load();
    {
        Logger copy = a;
        Logger assigned;
        assigned = copy;
        assigned = a;  // same record: no change
        // One reference each for copy and assigned; assigning the same record again must neither
        // add nor drop one.
        EXPECT_EQ(data->refcount.load(), before + 2);
        // A move hands the reference over: copy becomes empty and the total stays at before + 2.
        Logger moved = std::move(copy);
        EXPECT_TRUE(copy.IsEmpty());
        EXPECT_EQ(data->refcount.load(), before + 2);
    }
    // Only moved and assigned still held a reference at the end of the scope; the emptied copy
    // gives nothing back.
    EXPECT_EQ(data->refcount.load(), before);
    a.Release();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_FALSE(Get("count.a").IsEmpty());
}

TEST(LoggerTree, ChildCreatedFirstGetsItsParentLater)
{
    const Logger child = Get("late.b");
    EXPECT_EQ(ParentName(child), "<none>");
    const Logger parent = Get("late");
    EXPECT_EQ(ParentName(child), "late");
    EXPECT_EQ(ChildNames(parent), std::vector<std::string>{"late.b"});
}

TEST(LoggerTree, MiddleLoggerTakesOverItsDescendants)
{
    const Logger top = Get("mid");
    const Logger deep = Get("mid.b.c");
    const Logger deepSibling = Get("mid.b.d");
    const Logger other = Get("mid.w");
    EXPECT_EQ(ParentName(deep), "mid");
    // No logger "mid.b" is registered yet, so its two descendants hang directly below "mid", in
    // order of creation.
    EXPECT_EQ(ChildNames(top), (std::vector<std::string>{"mid.b.c", "mid.b.d", "mid.w"}));

    const Logger middle = Get("mid.b");
    EXPECT_EQ(ParentName(deep), "mid.b");
    EXPECT_EQ(ParentName(deepSibling), "mid.b");
    EXPECT_EQ(ParentName(middle), "mid");
    EXPECT_EQ(ParentName(other), "mid");
    // The two descendants leave the list and the new logger goes to its end, behind "mid.w". The
    // moved ones keep their order in their new list.
    EXPECT_EQ(ChildNames(top), (std::vector<std::string>{"mid.w", "mid.b"}));
    EXPECT_EQ(ChildNames(middle), (std::vector<std::string>{"mid.b.c", "mid.b.d"}));
}

TEST(LoggerTree, LoggersBelowAReparentedLoggerKeepTheirParent)
{
    const Logger top = Get("keep");
    const Logger leaf = Get("keep.a.b.c");
    const Logger inner = Get("keep.a.b");
    EXPECT_EQ(ParentName(leaf), "keep.a.b");
    const Logger outer = Get("keep.a");
    EXPECT_EQ(ParentName(inner), "keep.a");
    EXPECT_EQ(ParentName(leaf), "keep.a.b");
    // The only child of "keep" changes from the leaf to "keep.a.b" and then to "keep.a". The last
    // step moves just the inner logger, and the leaf follows as its child.
    EXPECT_EQ(ChildNames(top), std::vector<std::string>{"keep.a"});
}

TEST(LoggerTree, NameComponentsFollowTheDotRules)
{
    // A dot at the start of a component belongs to it, and that component then runs to the end of
    // the name. So ".dots.x" hangs off the root as a whole, whereas "dots.x.y" is split at each
    // dot.
    LoggerRepository& repository = LoggerRepository::Instance();
    LoggerNode* plain = repository.GetNode("dots");
    EXPECT_EQ(repository.GetNode("dots."), plain);                   // trailing dot: same node
    EXPECT_EQ(repository.GetNode("dots..b")->GetParent(), plain);    // components "dots", ".b"
    EXPECT_EQ(repository.GetNode("dots..b.c")->GetParent(), plain);  // ".b.c" is one component
    EXPECT_EQ(repository.GetNode(".dots")->GetParent(), repository.GetNode(""));
    EXPECT_EQ(repository.GetNode(".dots.x")->GetParent(), repository.GetNode(""));
    EXPECT_EQ(repository.GetNode("dots.x.y")->GetParent(), repository.GetNode("dots.x"));
    EXPECT_EQ(repository.GetNode("")->GetParent(), nullptr);
}

TEST(LoggerTree, TrailingDotNameReplacesTheNodesLogger)
{
    const Logger plain = Get("trail");
    const Logger dotted = Get("trail.");
    // Both names lead to the same node, but each has its own record. The node keeps the logger
    // registered last, so descendants created from now on get "trail." as parent, while a lookup
    // by name still finds either one.
    EXPECT_NE(plain, dotted);
    EXPECT_EQ(Get("trail"), plain);  // both stay in the name map
    EXPECT_EQ(ParentName(Get("trail.x")), "trail.");
    EXPECT_EQ(ParentName(Get("trail..y")), "trail.");
}

TEST(LoggerLevels, RegisteredLoggersStartAtInfoAndNeverInherit)
{
    const Logger top = Get("Lvl");
    const Logger display = Get("Lvl.VncDisplay");
    EXPECT_EQ(top.GetLevel(), LogLevels::INFO);
    top.SetLevel(LogLevels::WARNING);
    EXPECT_EQ(display.GetLevel(), LogLevels::INFO);
    // Registered after its parent went to WARNING, and still starts at INFO: a level is not taken
    // over at creation either.
    EXPECT_EQ(Get("Lvl.Skylet").GetLevel(), LogLevels::INFO);

    // Moving under a new middle logger leaves a level that was set alone.
    const Logger deep = Get("Lvl.m.deep");
    deep.SetLevel(LogLevels::FINER);
    const Logger middle = Get("Lvl.m");
    EXPECT_EQ(ParentName(deep), "Lvl.m");
    EXPECT_EQ(deep.GetLevel(), LogLevels::FINER);
    EXPECT_EQ(middle.GetLevel(), LogLevels::INFO);
}

TEST(LoggerLevels, IsEnabledForComparesSignedAndOffPassesNothing)
{
    const Logger logger = Get("enabled");
    struct Case {
        LogLevel loggerLevel;
        LogLevel eventLevel;
        bool enabled;
    };
    // An event passes when its level is at least the logger's, compared as signed numbers;
    // unsigned, -1 would be huge and would pass ALL. A logger at OFF is the exception: it refuses
    // even an event at OFF or above.
    const Case cases[] = {
        {LogLevels::ALL, -1, false},
        {LogLevels::ALL, LogLevels::ALL, true},
        {LogLevels::ALL, LogLevels::OFF, true},
        {LogLevels::INFO, 799, false},
        {LogLevels::INFO, LogLevels::INFO, true},
        {-50, -50, true},
        {-50, -51, false},
        {LogLevels::OFF, LogLevels::OFF, false},
        {LogLevels::OFF, 2000000, false},
    };
    for (const Case& c : cases) {
        logger.SetLevel(c.loggerLevel);
        EXPECT_EQ(logger.IsEnabledFor(c.eventLevel), c.enabled)
            << "logger " << c.loggerLevel << ", event " << c.eventLevel;
    }
}

}  // namespace

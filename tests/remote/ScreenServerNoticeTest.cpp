// The session's screen-server notice: made new by the server only, found by
// the user's own processes, and a challenge left there for one client port
// reaches the server once and only for that port.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "remote/server/ScreenServerNotice.h"

namespace morvu::test {
namespace {

using Challenge = std::uint8_t[kVncChallengeBytes];

// A name of this test process's own: a screen server running beside the
// tests in this session keeps the real one.
const std::string kName = "Local\\TamoNoticeTest" + std::to_string(GetCurrentProcessId());

TEST(ScreenServerNotice, PublishedOnceAndGoneWithItsMaker)
{
    EXPECT_FALSE(ScreenServerNotice::Find(kName.c_str()).Valid()) << "a notice left from before";
    {
        ScreenServerNotice published = ScreenServerNotice::Publish(43210, kName.c_str());
        ASSERT_TRUE(published.Valid());
        EXPECT_EQ(ScreenServerNotice::Find(kName.c_str()).Port(), 43210);
        // Whoever comes second does not serve through the first one's notice.
        EXPECT_FALSE(ScreenServerNotice::Publish(43211, kName.c_str()).Valid());
        EXPECT_EQ(ScreenServerNotice::Find(kName.c_str()).Port(), 43210);
    }
    EXPECT_FALSE(ScreenServerNotice::Find(kName.c_str()).Valid());
    for (const int bad : {0, -1, 65536})
        EXPECT_FALSE(ScreenServerNotice::Publish(bad, kName.c_str()).Valid()) << bad;
}

TEST(ScreenServerNotice, AChallengeReachesTheServerOnceForItsPortOnly)
{
    ScreenServerNotice server = ScreenServerNotice::Publish(43210, kName.c_str());
    ASSERT_TRUE(server.Valid());
    ScreenServerNotice client = ScreenServerNotice::Find(kName.c_str());
    ASSERT_TRUE(client.Valid());

    Challenge left = {};
    std::fill(std::begin(left), std::end(left), 0x5a);
    ASSERT_TRUE(client.Leave(50001, left));
    Challenge taken = {};
    EXPECT_FALSE(server.Take(50002, taken)) << "another port's connection";
    ASSERT_TRUE(server.Take(50001, taken));
    EXPECT_TRUE(std::equal(std::begin(left), std::end(left), std::begin(taken)));
    EXPECT_FALSE(server.Take(50001, taken)) << "taken twice";

    // Withdrawn before the server looked: nothing is there for it.
    ASSERT_TRUE(client.Leave(50003, left));
    client.Withdraw(50003);
    EXPECT_FALSE(server.Take(50003, taken));

    // Left again for the same port: the newer one counts, and it takes one slot.
    Challenge newer = {};
    std::fill(std::begin(newer), std::end(newer), 0x33);
    for (int i = 0; i < ScreenServerNotice::kChallengeSlots; ++i)
        ASSERT_TRUE(client.Leave(50004, i % 2 ? newer : left));
    ASSERT_TRUE(server.Take(50004, taken));
    EXPECT_TRUE(std::equal(std::begin(newer), std::end(newer), std::begin(taken)));
}

TEST(ScreenServerNotice, EverySlotTakenRefusesTheNextUntilOneIsFree)
{
    ScreenServerNotice server = ScreenServerNotice::Publish(43210, kName.c_str());
    ScreenServerNotice client = ScreenServerNotice::Find(kName.c_str());
    ASSERT_TRUE(client.Valid());
    const Challenge challenge = {7};
    for (int i = 0; i < ScreenServerNotice::kChallengeSlots; ++i)
        ASSERT_TRUE(client.Leave(51000 + i, challenge));
    EXPECT_FALSE(client.Leave(52000, challenge));
    Challenge taken = {};
    ASSERT_TRUE(server.Take(51000, taken));
    EXPECT_TRUE(client.Leave(52000, challenge));
    for (const int bad : {0, -5, 70000})
        EXPECT_FALSE(client.Leave(bad, challenge)) << bad;
}

}  // namespace
}  // namespace morvu::test

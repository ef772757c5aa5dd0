// The socket library over loopback against a scripted server.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "remote/net/EWSException.h"
#include "remote/net/EWSPoll.h"
#include "remote/net/EWSocket.h"
#include "tests/remote/FakeServer.h"
#include "tests/remote/ScriptedSource.h"

namespace morvu::test {
namespace {

using namespace std::chrono_literals;

// Turns the outcome of a call into a number the tests can compare: the code of the EWSException it
// threw, or -1 when it threw nothing. Other exception types pass through and fail the test.
int CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EWSException& e) {
        return e.GetCode();
    }
    return -1;
}

TEST(EWSocket, RefusedConnectIsReportedAsRefused)
{
    const int port = FakeServer::DeadPort();
    EWSocket blocking;
    EXPECT_EQ(CodeOf([&] { blocking.Connect(EWInetAddr::kLoopback, port, 0); }), 61);

    // With a time-out the refusal is not left to look like the time-out.
    EWSocket timed;
    // The limit of 4 s lies below the time-out of 5, so a connect that merely waited out its time
    // would fail here even if it gave the right code.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CodeOf([&] { timed.Connect(EWInetAddr::kLoopback, port, 5); }), 61);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);

    // Every address of the name is tried; the last refusal is reported.
    EWSocket byName;
    EXPECT_EQ(CodeOf([&] { byName.ConnectHost("localhost", port, 5); }), 61);
}

TEST(EWSocket, ReceiveWaitsAtMostItsTimeOut)
{
    // The first wait of 100 ends within the server's pause of 300 and must return 0 rather than
    // throw. The data is not lost by that: the following ReadFull still gets all of "late".
    FakeServer server({Pause(300), SendBytes(Bytes().Text("late"))});
    EWSocket socket(EWInetAddr::kLoopback, server.Port(), 5);
    char buffer[8];
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, 100), 0);
    EXPECT_EQ(socket.ReadFull(buffer, 4, -1), 4);
    EXPECT_EQ(std::string(buffer, 4), "late");
    socket.Close();
    EXPECT_FALSE(socket.IsOpen());
    server.Finish();
}

TEST(EWSocket, LinesAndBlocksShareThePushBack)
{
    // The first send holds a line ended by CR LF, one ended by LF alone, and 14 characters with no
    // line end. The calls below take it apart in order, each starting where the one before
    // stopped; the "!" comes only after the pause.
    FakeServer server({SendBytes(Bytes().Text("abc\r\nline two\n0123456789tail")), Pause(400),
                       SendBytes(Bytes().Text("!"))});
    EWSocket socket("127.0.0.1", server.Port(), 5);
    EXPECT_EQ(socket.ReadLine(100, 2000), "abc");
    char line[20];
    // The caller's buffer gets a terminated string and the result is its length without the
    // newline: 8 for "line two".
    EXPECT_EQ(socket.ReadLine(line, sizeof line, 2000), 8);
    EXPECT_STREQ(line, "line two");
    // Without a newline within the maximum, the line is exactly that long.
    EXPECT_EQ(socket.ReadLine(10, 2000), "0123456789");

    // A read that times out keeps what it got for the next one.
    char block[6];
    // Only "tail" is there, 4 of the 6 bytes wanted, and the pause outlasts the 100 allowed, so
    // the read fails with 60. The next read returns those 4 bytes followed by the late "!".
    EXPECT_EQ(CodeOf([&] { socket.ReadFull(block, sizeof block, 100); }), 60);
    EXPECT_EQ(socket.ReadFull(block, 5, 2000), 5);
    EXPECT_EQ(std::string(block, 5), "tail!");
    socket.Close();
    server.Finish();
}

TEST(EWSocket, SendsWholeAndFormatted)
{
    // The server has to expect the exact total: 3 for "abc", 100000 for the block, and 11 for the
    // formatted texts, "port-5950\n" with 10 and "." with 1.
    FakeServer server({ReceiveBytes(3 + 100000 + 11)});
    EWSocket socket(EWInetAddr::kLoopback, server.Port(), 5);
    socket << std::string("abc");
    socket.SendAll(std::string(100000, 'x'), 5000);
    EXPECT_EQ(socket.SendFormat(1000, "%s-%04d\n", "port", 5950), 10);
    EXPECT_EQ(socket.SendFormat("%c", '.'), 1);
    EXPECT_EQ(socket.GetPeerPort(), server.Port());
    EXPECT_TRUE(socket.GetLocalInetAddr().IsLoopback());
    socket.Close();
    const std::vector<std::uint8_t> received = server.Finish();
    const std::string text(received.begin(), received.end());
    EXPECT_EQ(text, "abc" + std::string(100000, 'x') + "port-5950\n.");
}

TEST(EWSocket, HandlesShareOneRecord)
{
    FakeServer server({});
    EWSocket copy;
    {
        // The original handle is destroyed at the end of this block, while the copy made from it
        // lives on.
        EWSocket original(EWInetAddr::kLoopback, server.Port(), 5);
        copy = original;
    }
    EXPECT_TRUE(copy.IsOpen());  // the copy still holds the socket
    copy.Close();
    EXPECT_FALSE(copy.IsOpen());
    server.Finish();

    EWSocket empty;
    char byte;
    EXPECT_FALSE(empty.IsOpen());
    // A handle that never had a socket reports 14 on both receiving and sending.
    EXPECT_EQ(CodeOf([&] { empty.Receive(&byte, 1, 0); }), 14);
    EXPECT_EQ(CodeOf([&] { empty.Send(&byte, 1); }), 14);
}

TEST(EWSocketAddresses, ResolveParseAndFormat)
{
    // This address has the same 32-bit value as INADDR_NONE, which inet_addr returns for
    // unreadable text, so it shows that a valid broadcast address is not mistaken for a failure.
    EXPECT_EQ(EWInetAddr::Resolve("255.255.255.255"), EWInetAddr::kBroadcast);
    EXPECT_EQ(EWInetAddr::Resolve("127.0.0.1"), EWInetAddr::kLoopback);
    EXPECT_EQ(EWInetAddr::Resolve("localhost").ToString(), "127.0.0.1");
    EXPECT_EQ(CodeOf([] { EWInetAddr::Resolve(static_cast<const char*>(nullptr)); }), 14);
    EXPECT_EQ(CodeOf([] { EWInetAddr::Resolve(std::string()); }), 14);

    EXPECT_EQ(EWSocketAddr::ParsePort("5900"), 5900);
    // An empty port text means 0 and is not an error, unlike the empty host name above.
    EXPECT_EQ(EWSocketAddr::ParsePort(""), 0);
    EXPECT_GT(CodeOf([] { EWSocketAddr::ParsePort("59x"); }), 0);  // looked up as a service name
    EXPECT_EQ(EWSocketAddr(EWInetAddr::kLoopback, 5950).ToString(), "127.0.0.1:5950");
    EXPECT_EQ(EWSocketAddr().ToString(), "255.255.255.255:0");

    EXPECT_TRUE(EWInetAddr::Resolve("172.20.1.1").IsPrivate());
    EXPECT_FALSE(EWInetAddr::Resolve("172.32.1.1").IsPrivate());
    EXPECT_TRUE(EWInetAddr::Resolve("239.1.2.3").IsMulticast());
    EXPECT_FALSE(EWInetAddr::Resolve("127.0.0.2").IsLoopback());
}

TEST(EWSPoll, KeepsOneEntryPerSocketAndReportsReadiness)
{
    FakeServer server({SendBytes(Bytes().Text("x"))});
    EWSocket socket(EWInetAddr::kLoopback, server.Port(), 5);
    EWSPoll poll;
    poll.Add(socket, kPollRead);
    poll.Add(socket, kPollRead);
    ASSERT_EQ(poll.Wait(2000), 1);  // once, not twice in the read set
    EXPECT_EQ(poll.Check(socket), kPollRead);
    poll.Add(socket, kPollWrite);
    // Wait counts readiness per direction, not per socket: the unread "x" makes the socket
    // readable and its send buffer has room, which gives 2 for one socket.
    EXPECT_EQ(poll.Wait(2000), 2);
    EXPECT_EQ(poll.Check(socket), kPollRead | kPollWrite);
    poll.Remove(socket, kPollWrite);
    // With the write interest removed, the still unread "x" leaves one.
    EXPECT_EQ(poll.Wait(0, 100), 1);
    EXPECT_EQ(CodeOf([&] { poll.Add(INVALID_SOCKET, kPollRead); }), 9);
    socket.Close();
    server.Finish();
}

}  // namespace
}  // namespace morvu::test

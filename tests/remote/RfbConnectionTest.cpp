// The live connection against a scripted server over loopback: the bytes it
// sends, what reaches the redirect, and how truncated, oversized and closed
// connections end.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "remote/rfb/CAvException.h"
#include "remote/rfb/CRfbConnection.h"
#include "remote/rfb/VncAuth.h"
#include "tests/remote/FakeServer.h"
#include "tests/remote/ScriptedSource.h"

namespace morvu::test {
namespace {

using namespace std::chrono_literals;

// Adds up to 45 bytes for a client that sends no password response.
// WritesFromSeveralThreadsStayWhole skips this many bytes before it cuts the stream into messages,
// so a change to the client's handshake must be repeated here.
constexpr std::size_t kClientHandshakeBytes =
    12 + 1 + 20 + 12;  // version, shared flag, pixel format, encodings

// Keeps what the connection hands to its redirect. It has no lock of its own, so the tests look at
// its fields after the reads have returned or the reader's future has been collected.
class RecordingRedirect : public IAvDataRedirect {
public:
    void SetSessionInfo(const RfbSessionInfo* info) override
    {
        ++sessionInfoCalls;
        // Copied by value, so the checks do not depend on how long the connection's own object
        // lives.
        sessionInfo = *info;
    }
    void ResetCompressor() override {}
    void Write(const unsigned char* data, int n) override
    {
        // The length is passed on, so zero bytes in the stream are kept as well.
        bytes.append(reinterpret_cast<const char*>(data), n);
    }
    void Flush() override {}
    void FlushAndReset() override {}
    void Lock() override {}
    void Unlock() override {}

    int sessionInfoCalls = 0;
    RfbSessionInfo sessionInfo;
    std::string bytes;
};

// The server's half of a handshake with security type 1, which asks for no password. Sending and
// receiving take turns: the last step waits for the client's pixel format (20 bytes) and encodings
// (12), so steps appended with Then start after the client has sent those.
std::vector<ServerStep> NoAuthHandshake(const std::string& name = "Fake desk")
{
    return {SendBytes(Bytes().Text("RFB 003.008\n")),
            ReceiveBytes(12),
            SendBytes(Bytes().U32(1)),
            ReceiveBytes(1),
            SendBytes(Bytes().ServerInit(800, 600, name)),
            ReceiveBytes(20 + 12)};
}

// Takes the script by value and extends that copy, so a handshake can be built in place and
// continued with the steps of one test.
std::vector<ServerStep> Then(std::vector<ServerStep> script, std::initializer_list<ServerStep> more)
{
    script.insert(script.end(), more.begin(), more.end());
    return script;
}

std::string Address(const FakeServer& server)
{
    return "127.0.0.1:" + std::to_string(server.Port());
}

// A connection to the fake server without a password, its stream copied to
// `redirect` when one is given.
RefPtr<CRfbConnection> ConnectedTo(const FakeServer& server, IAvDataRedirect* redirect = nullptr)
{
    RefPtr<CRfbConnection> connection(new CRfbConnection);
    // Has to come before Connect, because the session info is delivered to the redirect while
    // connecting.
    if (redirect)
        connection->SetDataRedirect(redirect);
    connection->Connect(Address(server), "", CRfbConnParams());
    return connection;
}

// Twelve bytes are read in two halves, the first with ReadExact and the second with ReadSome, to
// show that both ways of reading copy to the redirect.
TEST(RfbConnection, SendsTheHandshakeAndCopiesOnlyLaterBytesToTheRedirect)
{
    FakeServer server(Then(NoAuthHandshake(), {SendBytes(Bytes().Text("update bytes"))}));
    RecordingRedirect redirect;
    RefPtr<CRfbConnection> connection = ConnectedTo(server, &redirect);

    EXPECT_EQ(redirect.sessionInfoCalls, 1);
    EXPECT_EQ(redirect.sessionInfo.width, 800);
    EXPECT_EQ(redirect.sessionInfo.desktopName, "Fake desk");
    // Still empty after the connect: the server's handshake bytes were read but not copied.
    EXPECT_EQ(redirect.bytes, "");
    EXPECT_EQ(connection->GetMajorVersion(), 3);
    // The server offered 3.8, but the version in use is the 3.4 that the client answered with.
    EXPECT_EQ(connection->GetMinorVersion(), 4);

    char head[6];
    connection->ReadExact(head, sizeof head);
    char rest[6] = {};
    std::size_t got = 0;
    // ReadSome may return fewer bytes than asked for, so it is repeated until the six are there.
    while (got < sizeof rest)
        got += connection->ReadSome(rest + got, sizeof rest - got);
    EXPECT_EQ(std::string(head, 6) + std::string(rest, 6), "update bytes");
    EXPECT_EQ(redirect.bytes, "update bytes");

    connection->Close();
    // The client's whole output in order: version, shared flag, a 20-byte pixel format message and
    // the encodings message. The latter holds a count of 2, then 16 and 0xffffff21, which is -223
    // as a signed number.
    const std::vector<std::uint8_t> expected = Bytes()
                                                   .Text("RFB 003.004\n")
                                                   .U8(1)
                                                   .Hex(
                                                       "00000000"
                                                       "10100001"
                                                       "001f003f001f"
                                                       "0b0500"
                                                       "000000")
                                                   .Hex(
                                                       "02000002"
                                                       "00000010"
                                                       "ffffff21");
    EXPECT_EQ(server.Finish(), expected);
}

// Builds a compressed section as a server would send it: a zlib stream that is flushed but not
// finished.
std::vector<std::uint8_t> Deflate(const std::string& text)
{
    z_stream zs{};
    deflateInit(&zs, Z_BEST_COMPRESSION);
    // deflateBound gives the worst case for a plain finished stream. The 64 spare bytes leave room
    // for the marker a sync flush adds, so a single deflate call can take the whole input.
    std::vector<std::uint8_t> out(deflateBound(&zs, text.size()) + 64);
    // zlib's next_in is not const by default, hence the cast; deflate does not write to its input.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // A sync flush ends the output on a byte boundary with the whole input decodable, and writes
    // no end-of-stream mark. Without a flush, deflate could hold back part of the text.
    deflate(&zs, Z_SYNC_FLUSH);
    // avail_out is the space left over, so the difference is the number of bytes written.
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return out;
}

// The redirect must get the inflated text, not the compressed bytes, so that what it records reads
// the same as what the reader sees.
TEST(RfbConnection, CompressedInputIsInflatedForReaderAndRedirect)
{
    const std::string text(50000, 'z');
    const std::vector<std::uint8_t> compressed = Deflate(text);
    FakeServer server(Then(NoAuthHandshake(), {SendBytes(compressed), SendBytes(Bytes().Text("plain"))}));
    RecordingRedirect redirect;
    RefPtr<CRfbConnection> connection = ConnectedTo(server, &redirect);

    // The length counts compressed bytes on the wire, not inflated ones. It marks where the
    // section ends and the bytes of "plain" begin.
    connection->SetCompress(true, static_cast<std::uint32_t>(compressed.size()));
    try {
        // A second switch while a section is active is refused. The reads below show that the
        // refused call leaves the first section, with its own length, in force.
        connection->SetCompress(true, 1);
        ADD_FAILURE() << "compressed input switched on twice";
    } catch (const InternalErrException& e) {
        EXPECT_EQ(e.GetText(), "Invalid setCompress operation");
    }
    std::string inflated(text.size(), '\0');
    connection->ReadExact(inflated.data(), inflated.size());
    // Ends the section after its whole text has been read; the next read takes bytes from the
    // stream as they are.
    connection->ClearCompress();
    char plain[5];
    connection->ReadExact(plain, sizeof plain);

    EXPECT_EQ(inflated, text);
    EXPECT_EQ(std::string(plain, 5), "plain");
    EXPECT_EQ(redirect.bytes, text + "plain");
    connection->Close();
    server.Finish();
}

// Letters from a fixed sequence: compresses to about half, so a section
// spans several of the inflater's input reads.
std::string MixedLetters(std::size_t n)
{
    std::string text(n, '\0');
    // A fixed seed gives the same text on each run. The unsigned arithmetic wraps at 2^32, which
    // is well defined.
    std::uint32_t state = 12345;
    for (char& c : text) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 19 of the state, since the lowest bits of such a generator repeat after
        // a short period. The first state is 3554416254; shifted by 16 that is 54236, modulo 16 it
        // is 12, so the text starts with 'm'. Sixteen equally likely letters carry 4 bits each,
        // hence the compression to about half.
        c = static_cast<char>('a' + (state >> 16) % 16);
    }
    return text;
}

// The server sends a long plain message, a compressed section and two short
// messages in one go and then waits for the client's answer: the section and
// the messages after it end among bytes taken from the socket with earlier
// ones, so a read that waited on the socket for them would never end.
TEST(RfbConnection, BytesAlreadyReceivedAreReadWithoutWaitingAndUnchanged)
{
    const std::string head = MixedLetters(65530);
    const std::string text = MixedLetters(50000);
    const std::vector<std::uint8_t> compressed = Deflate(text);
    FakeServer server(
        Then(NoAuthHandshake(), {SendBytes(Bytes().Text(head).Raw(compressed).Text("plain").Text("tail")),
                                 ReceiveBytes(5), SendBytes(Bytes().Text("after"))}));
    RecordingRedirect redirect;
    RefPtr<CRfbConnection> connection = ConnectedTo(server, &redirect);

    // The reads run on their own thread, so the test can notice one that hangs and end it.
    auto reader = std::async(std::launch::async, [&] {
        std::string got(head.size(), '\0');
        connection->ReadExact(got.data(), got.size());
        connection->SetCompress(true, static_cast<std::uint32_t>(compressed.size()));
        std::string inflated(text.size(), '\0');
        connection->ReadExact(inflated.data(), inflated.size());
        connection->ClearCompress();
        char plain[5];
        connection->ReadExact(plain, sizeof plain);
        char tail[4];
        connection->ReadExact(tail, sizeof tail);
        // The server sends "after" once it has these 5 bytes. Reaching this line therefore shows
        // that the earlier reads needed nothing more from the server.
        connection->Write("reply", 5);
        char after[5];
        connection->ReadExact(after, sizeof after);
        return got + inflated + std::string(plain, 5) + std::string(tail, 4) + std::string(after, 5);
    });
    // Closing makes a stuck read end with an exception. Without that, reader.get() below would
    // wait with no limit.
    if (reader.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "a read waited on the socket for bytes already received";
        connection->Close();
    }
    // The reader and the redirect must both see the compressed section as its inflated text, in
    // its place between the plain messages.
    const std::string expected = head + text + "plaintailafter";
    EXPECT_EQ(reader.get(), expected);
    EXPECT_EQ(redirect.bytes, expected);
    connection->Close();
    server.Finish();
}

// One server script and how the connect must end: the exception's code and the beginning of its
// text.
struct BadServerCase {
    const char* name;
    std::vector<ServerStep> script;
    const char* password;
    int code;
    const char* text;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of a dump
// of the object.
void PrintTo(const BadServerCase& c, std::ostream* os)
{
    *os << c.name;
}

class RfbConnectionBadServer : public testing::TestWithParam<BadServerCase> {};

TEST_P(RfbConnectionBadServer, EndsClosedWithTheFamilyException)
{
    const BadServerCase& c = GetParam();
    FakeServer server(c.script);
    RefPtr<CRfbConnection> connection(new CRfbConnection);
    try {
        connection->Connect(Address(server), c.password, CRfbConnParams());
        ADD_FAILURE() << "connected";
    } catch (const CAvException& e) {
        EXPECT_EQ(e.GetCode(), c.code);
        // rfind with position 0 can match at the very start alone, so this is a test for a prefix;
        // 0 means the text begins with c.text.
        EXPECT_EQ(e.GetText().rfind(c.text, 0), 0u) << e.GetText();  // socket texts end with unit and line
    }
    EXPECT_FALSE(connection->IsOpen());
    // WrongPassword and OversizedDesktopName have no CloseClient step, so there it is the failed
    // connect that has to close the socket.
    server.Finish();
}

const std::vector<std::uint8_t> kVersion38 = Bytes().Text("RFB 003.008\n");

// The same hang-up gives different codes depending on the stage: 11002 before the version, 11007
// after it and 11005 inside the ServerInit message. OversizedDesktopName announces 0x7FFFFFFF
// bytes, one less than 2 GiB, then sends none and does not close, so the length itself must be
// refused. RefusesWithReason sends "busy", but the expected text is the general one.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RfbConnectionBadServer,
    testing::Values(
        BadServerCase{"ClosesAtOnce", {CloseClient()}, "", 11002, "Unable to negotiate protocol version"},
        BadServerCase{"ClosesAfterVersion",
                      {SendBytes(kVersion38), ReceiveBytes(12), CloseClient()},
                      "",
                      11007,
                      "[EWSocket0039] EWSocket: Socket is not connected"},
        BadServerCase{"RefusesWithReason",
                      {SendBytes(kVersion38), ReceiveBytes(12), SendBytes(Bytes().U32(0).U32(4).Text("busy")),
                       CloseClient()},
                      "",
                      11004,
                      "RFB connection failed"},
        BadServerCase{"WrongPassword",
                      {SendBytes(kVersion38), ReceiveBytes(12),
                       SendBytes(Bytes().U32(2).Hex("0102030405060708090a0b0c0d0e0f10")), ReceiveBytes(16),
                       SendBytes(Bytes().U32(1))},
                      "not it",
                      11004,
                      "Wrong Password"},
        BadServerCase{"TruncatedServerInit",
                      {SendBytes(kVersion38), ReceiveBytes(12), SendBytes(Bytes().U32(1)), ReceiveBytes(1),
                       SendBytes(Bytes().Hex("0320025820180001")), CloseClient()},
                      "",
                      11005,
                      "Failed to recv server init msg"},
        BadServerCase{"OversizedDesktopName",
                      {SendBytes(kVersion38), ReceiveBytes(12), SendBytes(Bytes().U32(1)), ReceiveBytes(1),
                       SendBytes(Bytes()
                                     .Hex("03200258"
                                          "20180001"
                                          "00ff00ff00ff"
                                          "100800"
                                          "000000")
                                     .U32(0x7FFFFFFFu))},
                      "",
                      11005,
                      "Failed to recv server init msg"}),
    [](const testing::TestParamInfo<BadServerCase>& info) { return std::string(info.param.name); });

// The first read to meet the closed socket reports the broken connection. Later reads, through
// either method, report a source that has ended, so callers must handle both exceptions.
TEST(RfbConnection, PeerCloseBreaksTheConnectionOnceThenTerminates)
{
    FakeServer server(Then(NoAuthHandshake(), {CloseClient()}));
    RefPtr<CRfbConnection> connection = ConnectedTo(server);
    char byte;
    EXPECT_THROW(connection->ReadExact(&byte, 1), ConnBrokenException);
    EXPECT_THROW(connection->ReadExact(&byte, 1), DataSourceTerminated);
    EXPECT_THROW(connection->ReadSome(&byte, 1), DataSourceTerminated);
    server.Finish();
}

TEST(RfbConnection, PeerClosingMidMessageBreaksTheReadAfterTheBytesBefore)
{
    FakeServer server(Then(NoAuthHandshake(), {SendBytes(Bytes().Text("abcde")), CloseClient()}));
    RecordingRedirect redirect;
    RefPtr<CRfbConnection> connection = ConnectedTo(server, &redirect);
    char bytes[4];
    connection->ReadExact(bytes, 3);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    // Asks for 4 bytes when just "de" is left before the close, so the read fails instead of
    // returning a short result.
    EXPECT_THROW(connection->ReadExact(bytes, 4), ConnBrokenException);
    EXPECT_THROW(connection->ReadSome(bytes, 1), DataSourceTerminated);
    // The two bytes "de" of the failed read are not copied: the redirect holds what completed
    // reads delivered.
    EXPECT_EQ(redirect.bytes, "abc");
    server.Finish();
}

// Bytes received but not yet read are not handed out after Close either.
TEST(RfbConnection, ReadsAfterCloseEndTerminatedWithBytesStillUnread)
{
    FakeServer server(Then(NoAuthHandshake(), {SendBytes(Bytes().Text("abcdef"))}));
    RecordingRedirect redirect;
    RefPtr<CRfbConnection> connection = ConnectedTo(server, &redirect);
    char byte;
    connection->ReadExact(&byte, 1);
    connection->Close();
    EXPECT_THROW(connection->ReadExact(&byte, 1), DataSourceTerminated);
    EXPECT_THROW(connection->ReadSome(&byte, 1), DataSourceTerminated);
    // Copying happens when bytes are read, not when they are received, so "bcdef" does not show up
    // here.
    EXPECT_EQ(redirect.bytes, "a");
    server.Finish();
}

// A receive that outlasts the read time-out is given up and asked again:
// the bytes that come later are read whole, once, in order.
TEST(RfbConnection, ReceivesThatOutlastTheReadTimeOutAreAskedAgainWithoutLosingBytes)
{
    // Both pauses are several times the read time-out set below, so each of the two messages is
    // preceded by several receives that give up. The last step waits for the client's "ok".
    FakeServer server(Then(NoAuthHandshake(), {Pause(700), SendBytes(Bytes().Text("late")), Pause(450),
                                               SendBytes(Bytes().Text("later")), ReceiveBytes(2)}));
    RecordingRedirect redirect;
    RefPtr<CRfbConnection> connection = ConnectedTo(server, &redirect);
    // Set after the connect, so the short time-out applies to the reads under test and not to the
    // handshake.
    connection->SetReadTimeout(100);

    auto reader = std::async(std::launch::async, [&] {
        char late[4];
        connection->ReadExact(late, sizeof late);
        char later[5];
        connection->ReadExact(later, sizeof later);
        // Shows that the connection can still send after its receives have timed out.
        connection->Write("ok", 2);
        return std::string(late, sizeof late) + std::string(later, sizeof later);
    });
    if (reader.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "a read did not go on after its receive timed out";
        connection->Close();
    }
    EXPECT_EQ(reader.get(), "latelater");
    EXPECT_EQ(redirect.bytes, "latelater");
    // A receive that times out must not count as a broken connection.
    EXPECT_TRUE(connection->IsOpen());
    connection->Close();
    server.Finish();
}

// After the handshake the server sends nothing, so the read can end by the close alone. The reader
// turns its ending into a text, which lets the check at the end tell the possible outcomes apart.
TEST(RfbConnection, CloseFromAnotherThreadEndsABlockedRead)
{
    FakeServer server(NoAuthHandshake());
    RefPtr<CRfbConnection> connection = ConnectedTo(server);

    auto reader = std::async(std::launch::async, [&] {
        char byte;
        try {
            connection->ReadExact(&byte, 1);
        } catch (const DataSourceTerminated&) {
            return std::string("terminated");
        } catch (const CAvException& e) {
            return "code " + std::to_string(e.GetCode());
        }
        return std::string("read a byte");
    });
    // Gives the reader time to block in its receive. Should the close still come first, the read
    // ends in the same way, as ReadsAfterCloseEndTerminatedWithBytesStillUnread shows.
    std::this_thread::sleep_for(200ms);
    connection->Close();
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reader.get(), "terminated");
    // After a close, writing reports a broken connection, whereas reading reports a terminated
    // source.
    EXPECT_THROW(connection->Write("x", 1), ConnBrokenException);
    server.Finish();
}

// Close races a blocked reader and busy writers, from a third thread and from
// the writers themselves: every reader ends terminated or broken, never with
// bytes, every writer ends with the family's exception, nothing crashes.
TEST(RfbConnection, CloseRacesReadsAndWrites)
{
    // The two close times shift from round to round, so that the closes hit the reader and writers
    // at different points.
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        FakeServer server(NoAuthHandshake());
        RefPtr<CRfbConnection> connection = ConnectedTo(server);

        // Either exception is a proper end, because the outcome depends on who notices the close
        // first. False means that a byte was read, although the server sent none after its
        // handshake.
        auto reader = std::async(std::launch::async, [&] {
            char byte;
            try {
                connection->ReadExact(&byte, 1);
            } catch (const DataSourceTerminated&) {
                return true;
            } catch (const ConnBrokenException&) {
                return true;
            }
            return false;
        });
        // Atomic because both writers may count their failure at the same moment.
        std::atomic<int> writerFailures{0};
        std::vector<std::thread> writers;
        for (int t = 0; t < 2; ++t) {
            writers.emplace_back([&, t] {
                const std::string message(512, 'w');
                try {
                    // 100000 messages of 512 bytes are about 51 MB, far more than should go out
                    // before the close a few milliseconds later. The loop is meant to end by the
                    // exception, not by its count.
                    for (int i = 0; i < 100000; ++i) {
                        connection->Write(message.data(), message.size());
                        // The second writer closes after message number round + 1: in round 7 that
                        // is its eighth. Its own next Write must then throw, so it is counted as
                        // failed like the other writer.
                        if (t == 1 && i == round)
                            connection->Close();  // a writer closes mid-stream
                    }
                } catch (const ConnBrokenException&) {
                    ++writerFailures;
                }
            });
        }
        // Waits 0 to 4 ms, so the main thread's close comes before, during or after the writer's.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        // May overlap with the writer's Close or follow it, so Close has to bear being called
        // twice and from two threads.
        connection->Close();
        // Joined before writerFailures is read, and before the locals captured by reference go out
        // of scope.
        for (std::thread& w : writers)
            w.join();
        ASSERT_EQ(reader.wait_for(10s), std::future_status::ready) << "round " << round;
        EXPECT_TRUE(reader.get()) << "round " << round;
        EXPECT_EQ(writerFailures, 2) << "round " << round;
        EXPECT_FALSE(connection->IsOpen());
        server.Finish();
    }
}

// A Write of one message must go out in one piece even while other threads write. A message of 256
// KiB may take several sends, and between those another thread's bytes could slip in if the
// connection did not keep writers apart.
TEST(RfbConnection, WritesFromSeveralThreadsStayWhole)
{
    constexpr int kThreads = 4;
    constexpr int kMessages = 20;
    constexpr std::size_t kMessageBytes = 256 * 1024;
    FakeServer server(NoAuthHandshake());
    RefPtr<CRfbConnection> connection = ConnectedTo(server);

    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop changes it while the thread runs; the rest
        // outlives the threads, which are joined below.
        writers.emplace_back([&, t] {
            // Each thread fills its messages with its own letter, 'A' to 'D', so a mixed message
            // shows up as one with two letters.
            const std::string message(kMessageBytes, static_cast<char>('A' + t));
            for (int i = 0; i < kMessages; ++i)
                connection->Write(message.data(), message.size());
        });
    }
    for (std::thread& w : writers)
        w.join();
    // Closed after the joins, so that no Write is cut off and the full byte count can be expected.
    connection->Close();

    const std::vector<std::uint8_t> received = server.Finish();
    // 4 * 20 * 262144 + 45 = 20971565 bytes. An assertion, because the loop below would run past
    // the end of a shorter buffer.
    ASSERT_EQ(received.size(), kClientHandshakeBytes + kThreads * kMessages * kMessageBytes);
    // Message m starts at 45 + m * 262144 and must consist of its first byte throughout. The order
    // in which the threads' messages arrive is left open.
    for (std::size_t m = 0; m < kThreads * kMessages; ++m) {
        const std::size_t start = kClientHandshakeBytes + m * kMessageBytes;
        const auto first = received.begin() + static_cast<std::ptrdiff_t>(start);
        ASSERT_EQ(std::count(first, first + kMessageBytes, *first),
                  static_cast<std::ptrdiff_t>(kMessageBytes))
            << "message " << m << " is mixed with another";
    }
}

// The handshake runs on the program's window thread. A peer on the port that
// accepts and then stays silent, or keeps a valid handshake going a byte a
// second, must not hold it: the connect fails within about 15 s with the
// connect failure, and the socket is closed behind it.
TEST(RfbConnection, AHandshakeThatDoesNotEndInTimeFailsToConnectAndCloses)
{
    constexpr auto kHandshakeLimit = 15s;
    constexpr auto kSlack = 5s;  // a loaded machine, Wine's timers
    // A valid opening of 12 + 4 + 24 + 200 = 240 bytes. At a byte a second it takes about 240 s,
    // sixteen times the limit.
    const std::vector<std::uint8_t> opening =
        Bytes().Text("RFB 003.008\n").U32(1).ServerInit(800, 600, std::string(200, 'n'));
    std::vector<ServerStep> trickle;
    // A new byte comes each second, so a time-out that starts again with each receive would not
    // end this handshake; a limit on the whole of it is needed.
    for (std::uint8_t byte : opening) {
        trickle.push_back(SendBytes({byte}));
        trickle.push_back(Pause(1000));
    }
    const struct {
        const char* peer;
        std::vector<ServerStep> script;
    } cases[] = {{"silent", {}}, {"trickling", trickle}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        FakeServer server(c.script);
        RefPtr<CRfbConnection> connection(new CRfbConnection);
        const auto start = std::chrono::steady_clock::now();
        // Runs on another thread, so the test can stop waiting after 20 s and fail instead of
        // hanging.
        auto handshake = std::async(std::launch::async, [&] {
            try {
                connection->Connect(Address(server), "", CRfbConnParams());
            } catch (const CAvException& e) {
                return std::to_string(e.GetCode()) + " " + e.GetText();
            } catch (const DataSourceTerminated&) {
                return std::string("closed while waiting");
            }
            return std::string("connected");
        });
        if (handshake.wait_for(kHandshakeLimit + kSlack) != std::future_status::ready) {
            ADD_FAILURE() << "the handshake still waits after " << (kHandshakeLimit + kSlack).count() << " s";
            connection->Close();  // ends the blocked read, so the test can go on
        }
        // The failure of a connect that timed out: its code is the one the
        // program shows as "Cannot connect to Screen Capture Component".
        EXPECT_EQ(handshake.get(), "11002 EWSocket: Operation timed out");
        EXPECT_LT(std::chrono::steady_clock::now() - start, kHandshakeLimit + kSlack);
        EXPECT_FALSE(connection->IsOpen());

        // The peer sees the connection closed, not just given up.
        auto peerDone = std::async(std::launch::async, [&] { return server.Finish(); });
        // Finish is expected to return once the peer's socket has ended, so a wait longer than the
        // slack is taken as a socket still open.
        if (peerDone.wait_for(kSlack) != std::future_status::ready) {
            ADD_FAILURE() << "the socket was left open";
            // Drops the test's reference, so that the get below does not wait for a socket this
            // reference keeps open.
            connection.Reset();
        }
        peerDone.get();
    }
}

// A refused connection and an address that cannot be parsed raise the same exception type and
// differ in the text. The one connection object is used for both, so a failed Connect must leave
// it fit for another try.
TEST(RfbConnection, UnreachableServerAndBadAddress)
{
    RefPtr<CRfbConnection> connection(new CRfbConnection);
    const auto start = std::chrono::steady_clock::now();
    try {
        connection->Connect("127.0.0.1:" + std::to_string(FakeServer::DeadPort()), "", CRfbConnParams());
        ADD_FAILURE() << "connected to a dead port";
    } catch (const FailedToConnectServerException& e) {
        EXPECT_EQ(e.GetText(), "EWSocket: Connection refused");
    }
    // Refused at once, not after the connect time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(connection->IsOpen());

    try {
        connection->Connect("127.0.0.1:", "", CRfbConnParams());
        ADD_FAILURE() << "accepted a bare colon";
    } catch (const FailedToConnectServerException& e) {
        EXPECT_EQ(e.GetText(), "Invalid address");
    }
}

// A server that must prove itself with the challenge the client left for it
// is told nothing until it has: a stranger on the port receives only the
// client's version, never a response to a challenge of its own choosing.
struct ProofCase {
    const char* name;
    std::vector<std::uint8_t> afterVersion;  // what the server sends next
};

class RfbConnectionProof : public ::testing::TestWithParam<ProofCase> {};

// The challenge both sides know beforehand. The server proves itself by sending exactly these 16
// bytes.
const std::uint8_t kLeftChallenge[kVncChallengeBytes] = {1, 2,  3,  4,  5,  6,  7,  8,
                                                         9, 10, 11, 12, 13, 14, 15, 16};

// The last step asks for the 16 bytes of a response that must not come. What the server has
// received in the end is therefore the 12-byte version and nothing more.
TEST_P(RfbConnectionProof, AServerWithoutTheChallengeGetsNoResponse)
{
    FakeServer server({SendBytes(Bytes().Text("RFB 003.008\n")), ReceiveBytes(12),
                       SendBytes(GetParam().afterVersion), ReceiveBytes(16)});
    RefPtr<CRfbConnection> connection(new CRfbConnection);
    // Stays 0 if the callback is not run, which the check after the connect would notice.
    int announced = 0;
    try {
        connection->OpenProven(server.Port(), "secret", CRfbConnParams(), kLeftChallenge,
                               [&](int localPort) { announced = localPort; });
        ADD_FAILURE() << "connected to a server that did not prove itself";
    } catch (const ServerUnprovenException& e) {
        // A server that does not prove itself has its own exception type but carries the code of
        // an ordinary failed connect.
        EXPECT_EQ(e.GetCode(), kAvFailedToConnectServer);
    }
    EXPECT_GT(announced, 0) << "the local port is announced before the connect";
    EXPECT_FALSE(connection->IsOpen());
    const std::vector<std::uint8_t> received = server.Finish();
    EXPECT_EQ(std::string(received.begin(), received.end()), "RFB 003.004\n");
}

std::vector<std::uint8_t> ChallengeOtherThanLeft()
{
    std::vector<std::uint8_t> bytes = Bytes().U32(2);
    bytes.insert(bytes.end(), std::begin(kLeftChallenge), std::end(kLeftChallenge));
    // The last byte changes from 16 to 17, so a comparison that leaves out the end of the
    // challenge would be caught.
    bytes.back() ^= 1;  // one bit off
    return bytes;
}

// Besides a wrong challenge, the cases cover replies with no challenge at all. An otherwise valid
// server that asks for no authentication must be refused too, or a stranger could skip the proof.
INSTANTIATE_TEST_SUITE_P(Strangers, RfbConnectionProof,
                         ::testing::Values(ProofCase{"AnotherChallenge", ChallengeOtherThanLeft()},
                                           ProofCase{"NoAuthentication",
                                                     Bytes().U32(1).ServerInit(800, 600, "stranger")},
                                           ProofCase{"Refusal", Bytes().U32(0).U32(6).Text("go away")},
                                           ProofCase{"UnknownType", Bytes().U32(16)}),
                         [](const ::testing::TestParamInfo<ProofCase>& info) { return info.param.name; });

TEST(RfbConnection, AServerThatShowsTheChallengeLeftIsAnswered)
{
    std::uint8_t response[kVncChallengeBytes];
    std::copy(std::begin(kLeftChallenge), std::end(kLeftChallenge), response);
    // Works in place: the buffer goes in holding the challenge and comes out holding the response,
    // which is why a copy is made first.
    VncAuthResponse("secret", response);
    std::vector<std::uint8_t> challenge = Bytes().U32(2);
    challenge.insert(challenge.end(), std::begin(kLeftChallenge), std::end(kLeftChallenge));
    FakeServer server({SendBytes(Bytes().Text("RFB 003.008\n")), ReceiveBytes(12), SendBytes(challenge),
                       ReceiveBytes(16), SendBytes(Bytes().U32(0)), ReceiveBytes(1),
                       SendBytes(Bytes().ServerInit(800, 600, "ours")), ReceiveBytes(20 + 12)});
    RefPtr<CRfbConnection> connection(new CRfbConnection);
    // The announced port does not matter here, so the callback does nothing.
    connection->OpenProven(server.Port(), "secret", CRfbConnParams(), kLeftChallenge, [](int) {});
    EXPECT_TRUE(connection->IsOpen());
    EXPECT_EQ(connection->GetSessionInfo()->desktopName, "ours");
    connection->Close();
    const std::vector<std::uint8_t> received = server.Finish();
    // At least 12 + 16 = 28 bytes must be there before the comparison below reads the 16 that
    // follow the version.
    ASSERT_GE(received.size(), 12u + kVncChallengeBytes);
    EXPECT_TRUE(std::equal(std::begin(response), std::end(response), received.begin() + 12));
}

}  // namespace
}  // namespace morvu::test

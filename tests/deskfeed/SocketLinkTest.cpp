// The server's end of a viewer's connection over real loopback sockets: a
// message is read whole however the viewer's bytes were cut, bytes that
// came while the link waited for room to send are still seen as waiting,
// nothing is reported readable when nothing came, the viewer's leaving
// ends the session, and Shutdown wakes a waiting thread at once.

#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "deskfeed/SocketLink.h"
#include "remote/net/EWSocketStub.h"
#include "remote/rfb/CAvException.h"

namespace morvu::test {
namespace {

EWSocketStub s_winsock;

// A connected pair: `viewer` a plain blocking socket, `link` the server's end.
class SocketLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(listener, INVALID_SOCKET);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        int length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        viewer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_EQ(connect(viewer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const SOCKET accepted = accept(listener, nullptr, nullptr);
        closesocket(listener);
        ASSERT_NE(accepted, INVALID_SOCKET);
        link = std::make_unique<SocketLink>(accepted);
    }
    void TearDown() override
    {
        if (viewer != INVALID_SOCKET)
            closesocket(viewer);
    }

    void Send(const std::string& bytes)
    {
        ASSERT_EQ(send(viewer, bytes.data(), static_cast<int>(bytes.size()), 0),
                  static_cast<int>(bytes.size()));
    }
    std::string Read(std::size_t n)
    {
        std::string bytes(n, '\0');
        link->ReadExact(bytes.data(), n);
        return bytes;
    }

    SOCKET viewer = INVALID_SOCKET;
    std::unique_ptr<SocketLink> link;
};

TEST_F(SocketLinkTest, MessagesAreReadWholeHoweverTheViewerCutThem)
{
    // Two messages in one send, then one in three sends with pauses.
    Send("abcdefgh12");
    ASSERT_TRUE(link->WaitReadable(5000));
    EXPECT_EQ(Read(8), "abcdefgh");
    ASSERT_TRUE(link->WaitReadable(0));  // the second came in the same read
    EXPECT_EQ(Read(2), "12");
    EXPECT_FALSE(link->WaitReadable(50));

    std::thread pieces([&] {
        for (const char* piece : {"xy", "zw", "v"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            send(viewer, piece, static_cast<int>(std::strlen(piece)), 0);
        }
    });
    ASSERT_TRUE(link->WaitReadable(5000));
    EXPECT_EQ(Read(5), "xyzwv");
    pieces.join();
    EXPECT_FALSE(link->WaitReadable(50));
}

TEST_F(SocketLinkTest, BytesThatCameWhileSendingWaitedForRoomAreStillSeen)
{
    // More than the sockets' buffers hold, so the send waits for the
    // viewer, who first sends its next message and then reads it all.
    const std::vector<char> update(16 << 20, 'u');
    ASSERT_FALSE(link->WaitReadable(50));  // the link has seen the socket empty
    std::thread viewerSide([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        send(viewer, "next", 4, 0);
        std::vector<char> sink(1 << 16);
        std::size_t got = 0;
        while (got < update.size()) {
            const int n = recv(viewer, sink.data(), static_cast<int>(sink.size()), 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    });
    link->WriteAll(update.data(), update.size());
    viewerSide.join();
    ASSERT_TRUE(link->WaitReadable(2000));
    EXPECT_EQ(Read(4), "next");
}

TEST_F(SocketLinkTest, AViewerThatLeavesEndsTheSession)
{
    Send("ab");
    closesocket(viewer);
    viewer = INVALID_SOCKET;
    ASSERT_TRUE(link->WaitReadable(5000));
    EXPECT_EQ(Read(2), "ab");
    EXPECT_THROW(
        {
            if (link->WaitReadable(5000))
                Read(1);
        },
        ConnBrokenException);
}

TEST_F(SocketLinkTest, ShutdownWakesAWaitingThreadAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        link->Shutdown();
    });
    EXPECT_THROW(link->WaitReadable(20000), ConnBrokenException);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_THROW(link->WriteAll("x", 1), ConnBrokenException);
}

}  // namespace
}  // namespace morvu::test

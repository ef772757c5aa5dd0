#pragma once
// Where this session's screen server listens, and the challenges its own
// program leaves for it: a small named block in the session's own namespace
// that only the user, the system and administrators may open. The server
// makes it new as it starts (a block someone else made first stops the
// server rather than serve through it) and it goes with the server.
//
// A challenge left here for a client's local port is the one the server
// sends that connection instead of a random one: a listener that is not our
// server cannot read the block, so it cannot send it, and the client learns
// that before it answers anything. Viewers that leave nothing get a random
// challenge as before.
#include <windows.h>

#include <cstdint>

#include "remote/rfb/VncAuth.h"

namespace morvu {

inline constexpr char kScreenServerNoticeName[] = "Local\\TamoDeskfeedNotice";

class ScreenServerNotice {
public:
    // Connections that may wait for their challenge at once.
    static constexpr int kChallengeSlots = 8;

    ScreenServerNotice() = default;
    ~ScreenServerNotice();
    ScreenServerNotice(ScreenServerNotice&& other) noexcept;
    ScreenServerNotice& operator=(ScreenServerNotice&& other) noexcept;
    ScreenServerNotice(const ScreenServerNotice&) = delete;
    ScreenServerNotice& operator=(const ScreenServerNotice&) = delete;

    // The server's: makes the block new and names `port` in it. Not Valid
    // when it exists already or cannot be made private to the user. Another
    // name is for tests, which must not meet a running server's block.
    static ScreenServerNotice Publish(int port, const char* name = kScreenServerNoticeName);
    // A client's: the running server's block, when there is one made by this
    // process's own user (or the owner it gives its objects).
    static ScreenServerNotice Find(const char* name = kScreenServerNoticeName);

    bool Valid() const { return m_view != nullptr; }
    // The server's port, 1 to 65535; 0 when not Valid or damaged.
    int Port() const;

    // A client's: leaves `challenge` for its connection from `clientPort`
    // (replacing one it left there before). False when every slot is taken.
    bool Leave(int clientPort, const std::uint8_t (&challenge)[kVncChallengeBytes]);
    // Takes back what is still left for `clientPort`.
    void Withdraw(int clientPort);
    // The server's: the challenge left for the connection from `clientPort`,
    // taken out of the block. False when none was left.
    bool Take(int clientPort, std::uint8_t (&challenge)[kVncChallengeBytes]);

private:
    struct Block;
    ScreenServerNotice(HANDLE mapping, Block* view) : m_mapping(mapping), m_view(view) {}
    void Reset();

    HANDLE m_mapping = nullptr;
    Block* m_view = nullptr;
};

}  // namespace morvu

#pragma once
// A select-based poll over up to 1024 sockets per set.

#include <cstddef>
#include <cstdint>

#include <winsock2.h>

class EWSocket;

enum EWSPollFlags : int {
    kPollRead = 1,
    kPollWrite = 2,
    kPollError = 4,
    kPollDefault = 8,  // stands for the poll's default flags
};

class EWSPoll {
public:
    static constexpr std::size_t kMaxSocketsPerSet = 1024;

    explicit EWSPoll(int defaultFlags = kPollRead);
    EWSPoll(const EWSocket& socket, int defaultFlags = kPollRead);

    void Add(SOCKET socket, int flags = kPollDefault);
    void Add(const EWSocket& socket, int flags = kPollDefault);
    void Remove(SOCKET socket, int flags = kPollDefault);
    void Remove(const EWSocket& socket, int flags = kPollDefault);
    void Clear();
    void SetDefaultFlags(int flags) { m_defaultFlags = flags; }

    // Number of ready sockets, 0 on time-out; seconds -1 waits without limit.
    int Wait(long seconds, long milliseconds);
    int Wait(long milliseconds) { return Wait(0, milliseconds); }

    // Flags of the last result for the socket.
    int Check(SOCKET socket) const;
    int Check(const EWSocket& socket) const;

private:
    // Laid out as Winsock's fd_set, with room for kMaxSocketsPerSet sockets.
    struct SocketSet {
        u_int count = 0;
        SOCKET sockets[kMaxSocketsPerSet];

        bool Contains(SOCKET s) const;
        void Append(SOCKET s);
        void Erase(SOCKET s);
        fd_set* AsFdSet() { return reinterpret_cast<fd_set*>(this); }
    };

    int Resolve(int flags) const { return flags == kPollDefault ? m_defaultFlags : flags; }

    SocketSet m_master[3];
    SocketSet m_result[3];
    int m_defaultFlags;
};

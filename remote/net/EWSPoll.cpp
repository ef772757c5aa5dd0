/*
 * Waits on a group of sockets with select and reports which of them are readable, writable or in
 * error. Add and Remove edit the master sets, Wait copies those into the result sets for select to
 * overwrite, and Check reads the results. One registration therefore serves many waits, and Check
 * reflects the latest Wait, not later edits.
 */
#include "remote/net/EWSPoll.h"

#include <algorithm>

#include "remote/net/EWSocket.h"
#include "remote/net/EWSocketCommon.h"

namespace {
constexpr const char* kUnitName = ".\\EWSPoll";
// Index i here also selects m_master[i], m_result[i] and select's read, write and error arguments,
// so the order must stay the same in all of them.
constexpr int kSetFlags[3] = {kPollRead, kPollWrite, kPollError};
}  // namespace

bool EWSPoll::SocketSet::Contains(SOCKET s) const
{
    return std::find(sockets, sockets + count, s) != sockets + count;
}

void EWSPoll::SocketSet::Append(SOCKET s)
{
    // A full set leaves the socket out without an error.
    if (!Contains(s) && count < kMaxSocketsPerSet)
        sockets[count++] = s;
}

void EWSPoll::SocketSet::Erase(SOCKET s)
{
    // Closes the gap, because select and Contains both read the first count entries as one packed
    // array.
    SOCKET* end = std::remove(sockets, sockets + count, s);
    count = static_cast<u_int>(end - sockets);
}

EWSPoll::EWSPoll(int defaultFlags) : m_defaultFlags(defaultFlags) {}

EWSPoll::EWSPoll(const EWSocket& socket, int defaultFlags) : m_defaultFlags(defaultFlags)
{
    Add(socket);
}

void EWSPoll::Add(SOCKET socket, int flags)
{
    if (socket == INVALID_SOCKET)
        EWS_THROW(kEWSBadDescriptor);
    // Only the exact value 8 is replaced by the defaults; 8 combined with kPollRead registers for
    // reading alone.
    flags = Resolve(flags);
    for (int i = 0; i < 3; ++i) {
        if (flags & kSetFlags[i])
            m_master[i].Append(socket);
    }
}

void EWSPoll::Add(const EWSocket& socket, int flags)
{
    Add(socket.GetHandle(), flags);
}

void EWSPoll::Remove(SOCKET socket, int flags)
{
    if (socket == INVALID_SOCKET)
        EWS_THROW(kEWSBadDescriptor);
    flags = Resolve(flags);
    for (int i = 0; i < 3; ++i) {
        if (flags & kSetFlags[i])
            m_master[i].Erase(socket);
    }
}

void EWSPoll::Remove(const EWSocket& socket, int flags)
{
    Remove(socket.GetHandle(), flags);
}

void EWSPoll::Clear()
{
    for (SocketSet& set : m_master)
        set.count = 0;
    // Emptied as well, so that Check returns 0 instead of flags from an earlier wait.
    for (SocketSet& set : m_result)
        set.count = 0;
}

int EWSPoll::Wait(long seconds, long milliseconds)
{
    for (int i = 0; i < 3; ++i) {
        m_result[i].count = m_master[i].count;
        std::copy(m_master[i].sockets, m_master[i].sockets + m_master[i].count, m_result[i].sockets);
    }
    timeval limit{};
    timeval* limitPtr = nullptr;
    // With seconds -1 the pointer stays null, which select takes as no limit. Otherwise 0 s and
    // 2500 ms become tv_sec 2 and tv_usec 500000.
    if (seconds != -1) {
        limit.tv_sec = seconds + milliseconds / 1000;
        limit.tv_usec = (milliseconds % 1000) * 1000;
        limitPtr = &limit;
    }
    // Winsock rejects select with three empty sets; an empty poll just waits.
    fd_set* sets[3];
    for (int i = 0; i < 3; ++i)
        sets[i] = m_result[i].count ? m_result[i].AsFdSet() : nullptr;
    if (!sets[0] && !sets[1] && !sets[2]) {
        if (limitPtr)
            Sleep(static_cast<DWORD>(limit.tv_sec * 1000 + limit.tv_usec / 1000));
        return 0;
    }
    const int ready = select(0, sets[0], sets[1], sets[2], limitPtr);
    if (ready == SOCKET_ERROR)
        EWS_THROW_LAST();
    return ready;
}

int EWSPoll::Check(SOCKET socket) const
{
    if (socket == INVALID_SOCKET)
        EWS_THROW(kEWSBadDescriptor);
    int flags = 0;
    // Flags add up over the sets: a socket both readable and in error gives 1 | 4 = 5.
    for (int i = 0; i < 3; ++i) {
        if (m_result[i].Contains(socket))
            flags |= kSetFlags[i];
    }
    return flags;
}

int EWSPoll::Check(const EWSocket& socket) const
{
    return Check(socket.GetHandle());
}

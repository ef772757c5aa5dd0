/*
 * Opens TCP connections and moves bytes over them, using EWSPoll to keep time-outs. Connect and
 * Bind create a socket and pass it to Attach, and the other methods reach it through the shared
 * record. ReadFull, FindLineEnd and ReadLine take bytes from the record's push-back before asking
 * the socket; Receive and ReceiveNow go straight to the socket, so after a line read they can
 * overtake bytes still held there. A send or recv that fails clears the record's open flag before
 * the exception leaves.
 */
#include "remote/net/EWSocket.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "remote/net/EWSPoll.h"
#include "remote/net/EWSocketCommon.h"
#include "remote/net/EWSocketTime.h"

namespace {

constexpr const char* kUnitName = ".\\EWSocket";
constexpr std::size_t kLineReceiveBytes = 8192;
constexpr std::size_t kFormatStartBytes = 256;

int ClampToInt(std::size_t n)
{
    // Winsock takes lengths as int, so larger sizes are cut to INT_MAX; a bare cast could turn
    // them negative.
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

// Milliseconds left until the deadline, never negative.
long MillisecondsUntil(std::int64_t deadlineMs)
{
    // A deadline already passed gives 0, which makes the poll a mere check; a negative time would
    // be rejected by select.
    return static_cast<long>(std::max<std::int64_t>(0, deadlineMs - MonotonicMilliseconds()));
}

}  // namespace

EWSocket::EWSocket(const EWSocketAddr& address, int timeoutSeconds)
{
    Connect(address, timeoutSeconds);
}

EWSocket::EWSocket(const EWInetAddr& address, int port, int timeoutSeconds)
{
    Connect(address, port, timeoutSeconds);
}

EWSocket::EWSocket(const char* host, int port, int timeoutSeconds)
{
    Connect(host, port, timeoutSeconds);
}

EWSocket::EWSocket(const EWInetAddr& address, const char* service, int timeoutSeconds)
{
    Connect(address, service, timeoutSeconds);
}

EWSocket::EWSocket(const char* host, const char* service, int timeoutSeconds)
{
    Connect(host, service, timeoutSeconds);
}

SOCKET EWSocket::GetHandle() const
{
    return RequireRecord(__LINE__)->socket;
}

void EWSocket::Attach(SOCKET socket)
{
    // The old record has to go first, since the next line overwrites the only pointer this object
    // has to it.
    Release();
    m_record = new SocketRecord;
    m_record->socket = socket;
}

void EWSocket::Connect(const EWSocketAddr& address, int timeoutSeconds)
{
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        EWS_THROW_LAST();
    // ConnectBound fetches its handle from the record, so the socket must be attached before it
    // runs. When the connect fails, the record already holds the socket.
    Attach(s);
    ConnectBound(address, timeoutSeconds);
}

void EWSocket::Bind(const EWSocketAddr& local)
{
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        EWS_THROW_LAST();
    // Attached before bind, so that a failing bind does not leave the handle without a holder.
    Attach(s);
    sockaddr_in at;
    local.ToSockAddr(at);
    if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
        EWS_THROW_LAST();
}

void EWSocket::ConnectBound(const EWSocketAddr& address, int timeoutSeconds)
{
    const SOCKET s = GetHandle();
    sockaddr_in target;
    address.ToSockAddr(target);

    // Zero or a negative number means a plain blocking connect, whose duration the system decides.
    if (timeoutSeconds <= 0) {
        if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
            EWS_THROW_LAST();
        return;
    }

    // Winsock reports a failed non-blocking connect in the error set, so
    // both are watched: a refused connection is not left to look like a
    // time-out.
    EWSPoll poll;
    poll.Add(s, kPollWrite | kPollError);
    // Must come before connect, which would otherwise block by itself and leave the poll nothing
    // to limit.
    SetNonBlocking();
    // WSAEWOULDBLOCK is the normal answer here and means the connect is under way; other errors
    // are final.
    if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK)
        EWS_THROW_LAST();
    // The returned count is not needed: on a time-out select empties the sets, Check gives 0, and
    // the code below throws kEWSTimedOut.
    poll.Wait(timeoutSeconds, 0);
    const int ready = poll.Check(s);
    if (ready & kPollError) {
        // SO_ERROR yields the full Winsock code, so 10000 is taken off to match the stored form: a
        // refused connect, 10061, is thrown as 61.
        int error = 0;
        int size = sizeof error;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
        EWS_THROW(error ? error - 10000 : kEWSNotConnected);
    }
    if (!(ready & kPollWrite))
        EWS_THROW(kEWSTimedOut);
    // Calls with a negative time-out rely on send and recv blocking, so the mode is put back once
    // connected.
    SetBlocking();
}

void EWSocket::Connect(const EWInetAddr& address, int port, int timeoutSeconds)
{
    Connect(EWSocketAddr(address, port), timeoutSeconds);
}

void EWSocket::Connect(const EWInetAddr& address, const char* service, int timeoutSeconds)
{
    Connect(EWSocketAddr(address, service), timeoutSeconds);
}

void EWSocket::Connect(const char* host, int port, int timeoutSeconds)
{
    Connect(EWSocketAddr(host, port), timeoutSeconds);
}

void EWSocket::Connect(const char* host, const char* service, int timeoutSeconds)
{
    Connect(EWSocketAddr(host, service), timeoutSeconds);
}

void EWSocket::ConnectHost(const char* host, int port, int timeoutSeconds)
{
    const std::vector<EWInetAddr> addresses = EWInetAddr::ResolveAll(host);
    if (addresses.empty())
        EWS_THROW(kEWSBadAddress);
    int lastCode = kEWSBadAddress;
    // Each address gets the full time-out and a new socket, so three silent addresses at 5 seconds
    // each can take 15 seconds.
    for (const EWInetAddr& address : addresses) {
        try {
            Connect(address, port, timeoutSeconds);
            return;
        } catch (const EWSException& e) {
            lastCode = e.GetCode();
        }
    }
    // The last attempt's own code: Winsock's last error may have been reset
    // by the clean-up of that attempt.
    EWS_THROW(lastCode);
}

void EWSocket::ConnectHost(const char* host, const char* service, int timeoutSeconds)
{
    // The service is turned into a port once, ahead of the attempts, so an unknown name throws
    // before any connection is tried.
    ConnectHost(host, EWSocketAddr::ParsePort(service), timeoutSeconds);
}

// Makes a single send, which may accept fewer bytes than asked; the caller continues from the
// returned count, as SendAll does.
int EWSocket::SendSome(const void* data, std::size_t offset, std::size_t length)
{
    SocketRecord* record = RequireRecord(__LINE__);
    if (!data)
        EWS_THROW(kEWSBadAddress);
    if (length == 0)
        return 0;
    const int sent = send(record->socket, static_cast<const char*>(data) + offset, ClampToInt(length), 0);
    if (sent < 0) {
        record->open = false;
        EWS_THROW_LAST();
    }
    return sent;
}

int EWSocket::Send(const void* data, std::size_t length)
{
    return SendSome(data, 0, length);
}

int EWSocket::Send(const std::string& data)
{
    return SendSome(data.data(), 0, data.size());
}

void EWSocket::SendAll(const void* data, std::size_t length, int timeoutMs)
{
    std::size_t done = 0;
    if (timeoutMs < 0) {
        // Each pass resumes where the last one stopped: if 4000 of 10000 bytes were accepted, the
        // next call starts at offset 4000 with 6000 left. Errors leave the loop as exceptions.
        while (done < length)
            done += static_cast<std::size_t>(SendSome(data, done, length - done));
        return;
    }
    // One deadline covers the whole transfer, not each piece: of 1000 ms, a first piece that took
    // 700 leaves 300 for the rest.
    const std::int64_t deadline = MonotonicMilliseconds() + timeoutMs;
    EWSPoll poll;
    poll.Add(GetHandle(), kPollWrite);
    while (done < length) {
        if (MonotonicMilliseconds() > deadline)
            break;
        if (poll.Wait(MillisecondsUntil(deadline)) == 0)
            break;
        done += static_cast<std::size_t>(SendSome(data, done, length - done));
    }
    // Both breaks above end up here. Part of the data may already have been sent, and the
    // exception does not say how much.
    if (done < length)
        EWS_THROW(kEWSTimedOut);
}

void EWSocket::SendAll(const std::string& data, int timeoutMs)
{
    SendAll(data.data(), data.size(), timeoutMs);
}

EWSocket& EWSocket::operator<<(const std::string& data)
{
    SendAll(data, -1);
    return *this;
}

int EWSocket::SendFormatV(int timeoutMs, const char* format, std::va_list args)
{
    if (!format)
        EWS_THROW(kEWSBadAddress);
    std::vector<char> text(kFormatStartBytes);
    for (;;) {
        // vsnprintf uses up the list it is given, and the loop may format more than once, so each
        // pass works on a fresh copy.
        std::va_list copy;
        va_copy(copy, args);
        const int written = std::vsnprintf(text.data(), text.size(), format, copy);
        va_end(copy);
        // The cast turns a negative result into a huge number, so one test covers both errors and
        // lack of room. A 300-character text fails at 256 bytes and fits after doubling to 512;
        // exactly 256 characters fail too, because the terminating zero needs a byte.
        if (static_cast<unsigned>(written) < text.size()) {
            SendAll(text.data(), static_cast<std::size_t>(written), timeoutMs);
            return written;
        }
        // A negative result does not say how much room is needed, so the buffer keeps doubling
        // until it exceeds 2^30 bytes, and only then is the format blamed.
        if (written < 0 && text.size() > (1u << 30))
            EWS_THROW(kEWSInvalidArgument);  // the format itself is broken
        text.resize(text.size() * 2);
    }
}

int EWSocket::SendFormat(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // va_end has to run on the throwing path too, hence the catch that rethrows.
    try {
        const int n = SendFormatV(-1, format, args);
        va_end(args);
        return n;
    } catch (...) {
        va_end(args);
        throw;
    }
}

int EWSocket::SendFormat(int timeoutMs, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    try {
        const int n = SendFormatV(timeoutMs, format, args);
        va_end(args);
        return n;
    } catch (...) {
        va_end(args);
        throw;
    }
}

int EWSocket::Receive(void* buffer, std::size_t size, int timeoutMs)
{
    SocketRecord* record = RequireRecord(__LINE__);
    if (!buffer)
        EWS_THROW(kEWSBadAddress);
    // A time-out of 0 only checks for data already there; a negative one skips the poll and goes
    // directly to recv.
    if (timeoutMs >= 0) {
        EWSPoll poll;
        poll.Add(record->socket, kPollRead);
        if (poll.Wait(timeoutMs) == 0)
            return 0;
    }
    const int received = recv(record->socket, static_cast<char*>(buffer), ClampToInt(size), 0);
    if (received < 0) {
        record->open = false;
        EWS_THROW_LAST();
    }
    return received;
}

int EWSocket::ReceiveNow(void* buffer, std::size_t size)
{
    SocketRecord* record = RequireRecord(__LINE__);
    if (!buffer)
        EWS_THROW(kEWSBadAddress);
    const int received = recv(record->socket, static_cast<char*>(buffer), ClampToInt(size), 0);
    // With a nonzero size, 0 means that the peer closed, which keeps it distinct from the -1 for
    // nothing to read yet.
    if (received >= 0)
        return received;
    // Having to wait is no failure, so the record stays open in this case.
    if (WSAGetLastError() == WSAEWOULDBLOCK)
        return -1;
    record->open = false;
    EWS_THROW_LAST();
}

int EWSocket::SendNow(const void* data, std::size_t length)
{
    SocketRecord* record = RequireRecord(__LINE__);
    if (!data)
        EWS_THROW(kEWSBadAddress);
    if (length == 0)
        return 0;
    const int sent = send(record->socket, static_cast<const char*>(data), ClampToInt(length), 0);
    // The count may be below length; the caller has to offer the remaining bytes again.
    if (sent >= 0)
        return sent;
    if (WSAGetLastError() == WSAEWOULDBLOCK)
        return -1;
    record->open = false;
    EWS_THROW_LAST();
}

void EWSocket::SignalReadsTo(HANDLE event)
{
    // While this event selection is in force, Winsock refuses to put the socket back into blocking
    // mode, so SetBlocking would throw.
    if (WSAEventSelect(RequireRecord(__LINE__)->socket, event, FD_READ | FD_CLOSE) != 0)
        EWS_THROW_LAST();
}

std::string EWSocket::ReceiveString(std::size_t size, int timeoutMs)
{
    // Sized up front so that Receive can write into it, then cut to the count received. An empty
    // result means a time-out or a closed peer.
    std::string data(size, '\0');
    data.resize(static_cast<std::size_t>(Receive(data.data(), size, timeoutMs)));
    return data;
}

int EWSocket::ReadFull(void* buffer, std::size_t size, int timeoutMs)
{
    SocketRecord* record = RequireRecord(__LINE__);
    if (!buffer)
        EWS_THROW(kEWSBadAddress);
    char* out = static_cast<char*>(buffer);
    // Bytes held from earlier reads come first to keep the stream in order: with size 10 and 4
    // bytes held, only 6 are asked of the socket.
    std::size_t got = std::min(size, record->pushBack.size());
    std::copy_n(record->pushBack.data(), got, out);
    record->pushBack.erase(0, got);

    if (timeoutMs < 0) {
        while (got < size) {
            int n;
            try {
                n = Receive(out + got, size - got, -1);
            } catch (const EWSException&) {
                // Bytes already gathered are worth more than the error, so they are returned as a
                // short read; Receive has cleared the open flag by then.
                if (got > 0)
                    break;
                throw;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return ClampToInt(got);
    }

    const std::int64_t deadline = MonotonicMilliseconds() + timeoutMs;
    EWSPoll poll;
    poll.Add(record->socket, kPollRead);
    while (got < size) {
        if (timeoutMs == 0) {
            // No waiting: what the push-back held is the answer.
            if (got > 0)
                break;
            EWS_THROW(kEWSTimedOut);
        }
        // The loop runs only when the push-back was too small and is now empty, so appending
        // restores the stream order: 4 bytes taken from it plus 3 received go back as 7.
        if (MonotonicMilliseconds() > deadline || poll.Wait(MillisecondsUntil(deadline)) == 0) {
            // Keep what arrived for the next read.
            record->pushBack.append(out, got);
            EWS_THROW(kEWSTimedOut);
        }
        // The poll has just reported the socket readable, so no further time-out is passed.
        const int n = Receive(out + got, size - got, -1);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return ClampToInt(got);
}

int EWSocket::ReadFull(std::string& data, int timeoutMs)
{
    // The string's present length is the number of bytes wanted, so an empty string reads nothing.
    return ReadFull(data, data.size(), timeoutMs);
}

int EWSocket::ReadFull(std::string& data, std::size_t size, int timeoutMs)
{
    data.resize(size);
    const int n = ReadFull(data.data(), size, timeoutMs);
    data.resize(static_cast<std::size_t>(n));
    return n;
}

int EWSocket::FindLineEnd(std::size_t maxLength, int timeoutMs)
{
    SocketRecord* record = RequireRecord(__LINE__);
    const std::int64_t deadline = MonotonicMilliseconds() + timeoutMs;
    for (;;) {
        const std::string& pending = record->pushBack;
        const std::size_t newline = pending.find('\n');
        // The newline must itself lie within maxLength: with a limit of 80, index 79 returns 80,
        // while index 80 leads to -1.
        if (newline != std::string::npos && newline < maxLength)
            return ClampToInt(newline + 1);
        if (pending.size() >= maxLength)
            return -1;
        // Reached only when the push-back holds no full line, so a buffered line is returned even
        // if the time-out is 0.
        if (timeoutMs >= 0) {
            EWSPoll poll;
            poll.Add(record->socket, kPollRead);
            if (MonotonicMilliseconds() > deadline || poll.Wait(MillisecondsUntil(deadline)) == 0)
                EWS_THROW(kEWSTimedOut);
        }
        const std::string more = ReceiveString(kLineReceiveBytes, -1);
        // No time-out was passed, so an empty string can only mean that the peer closed.
        if (more.empty())
            return -1;
        record->pushBack += more;
    }
}

std::string EWSocket::ReadLine(std::size_t maxLength, int timeoutMs)
{
    SocketRecord* record = RequireRecord(__LINE__);
    std::size_t length;
    try {
        const int found = FindLineEnd(maxLength, timeoutMs);
        // -1 stands for a line over the limit or a closed peer. With a limit of 80 and 100 bytes
        // held, 80 are returned and 20 stay; if the peer closed after 12, the min below cuts the
        // length to 12.
        length = found < 0 ? maxLength : static_cast<std::size_t>(found);
    } catch (const EWSException&) {
        if (record->pushBack.empty())
            throw;
        // A partial line stays in the push-back for a later call to complete, and this call
        // returns an empty string.
        length = 0;
    }
    length = std::min(length, record->pushBack.size());
    std::string line = record->pushBack.substr(0, length);
    record->pushBack.erase(0, length);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    // Tested after the newline is gone, since "\r" precedes it: "ab\r\n" becomes "ab".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int EWSocket::ReadLine(char* buffer, std::size_t size, int timeoutMs)
{
    RequireRecord(__LINE__);
    if (!buffer || size == 0)
        EWS_THROW(kEWSBadAddress);
    // One byte is kept for the terminating zero, so a buffer of 80 takes at most 79 characters,
    // and a size of 1 yields an empty string without reading the socket.
    const std::string line = ReadLine(size - 1, timeoutMs);
    std::copy(line.begin(), line.end(), buffer);
    buffer[line.size()] = '\0';
    return ClampToInt(line.size());
}

void EWSocket::SetNonBlocking()
{
    Ioctl(FIONBIO, 1);
}

void EWSocket::SetBlocking()
{
    Ioctl(FIONBIO, 0);
}

void EWSocket::Ioctl(long command, unsigned long value)
{
    u_long argument = value;
    if (ioctlsocket(GetHandle(), command, &argument) != 0)
        EWS_THROW_LAST();
}

unsigned long EWSocket::Ioctl(long command)
{
    // Query commands such as FIONREAD write their answer through this pointer.
    u_long argument = 0;
    if (ioctlsocket(GetHandle(), command, &argument) != 0)
        EWS_THROW_LAST();
    return argument;
}

int EWSocket::ShutdownSend()
{
    // The result of shutdown is handed back as it is, 0 or SOCKET_ERROR, without an exception.
    // Receiving stays possible afterwards.
    return shutdown(GetHandle(), SD_SEND);
}

int EWSocket::ShutdownReceive()
{
    return shutdown(GetHandle(), SD_RECEIVE);
}

#pragma once
// A TCP/IPv4 socket handle with time-out aware connect, send and receive,
// and a push-back buffer for block and line reads. Every failure throws
// EWSException. Time-outs are in milliseconds unless named otherwise; a
// negative time-out waits without limit.

#include <cstdarg>
#include <cstddef>
#include <string>

#include "remote/net/EWSocketBase.h"

class EWSocket : public EWSocketBase {
public:
    EWSocket() = default;
    EWSocket(const EWSocketAddr& address, int timeoutSeconds);
    EWSocket(const EWInetAddr& address, int port, int timeoutSeconds);
    EWSocket(const char* host, int port, int timeoutSeconds);
    EWSocket(const EWInetAddr& address, const char* service, int timeoutSeconds);
    EWSocket(const char* host, const char* service, int timeoutSeconds);

    SOCKET GetHandle() const;
    // Releases the current record and starts a new one for the socket.
    void Attach(SOCKET socket);

    // Connects a new socket. With a time-out above 0 the connect waits at
    // most that many seconds (code 60 when it expires); a refused connect is
    // reported with its own code as soon as it is known.
    void Connect(const EWSocketAddr& address, int timeoutSeconds);
    void Connect(const EWInetAddr& address, int port, int timeoutSeconds);
    void Connect(const EWInetAddr& address, const char* service, int timeoutSeconds);
    void Connect(const char* host, int port, int timeoutSeconds);
    void Connect(const char* host, const char* service, int timeoutSeconds);
    // Tries every address of the host in the resolver's order.
    void ConnectHost(const char* host, int port, int timeoutSeconds);
    void ConnectHost(const char* host, const char* service, int timeoutSeconds);
    // A new socket bound to `local` (port 0: one the system picks), so that
    // its local port is known before ConnectBound connects it as Connect does.
    void Bind(const EWSocketAddr& local);
    void ConnectBound(const EWSocketAddr& address, int timeoutSeconds);

    int SendSome(const void* data, std::size_t offset, std::size_t length);
    int Send(const void* data, std::size_t length);
    int Send(const std::string& data);
    void SendAll(const void* data, std::size_t length, int timeoutMs);
    void SendAll(const std::string& data, int timeoutMs);
    EWSocket& operator<<(const std::string& data);
    int SendFormat(const char* format, ...);
    int SendFormat(int timeoutMs, const char* format, ...);

    // One recv; 0 when the time-out passed without data or the peer closed.
    // Does not touch the push-back.
    int Receive(void* buffer, std::size_t size, int timeoutMs);
    // For a socket that does not block: one recv or send, -1 when it would
    // have to wait (nothing to read, no room to send), otherwise as Receive
    // and SendSome. Neither touches the push-back.
    int ReceiveNow(void* buffer, std::size_t size);
    int SendNow(const void* data, std::size_t length);
    // Signals `event` when bytes or the peer's close arrive
    // (WSAEventSelect); the socket no longer blocks from then on.
    void SignalReadsTo(HANDLE event);
    std::string ReceiveString(std::size_t size, int timeoutMs);
    // Up to size bytes: fewer only when the peer closed first.
    int ReadFull(void* buffer, std::size_t size, int timeoutMs);
    int ReadFull(std::string& data, int timeoutMs);
    int ReadFull(std::string& data, std::size_t size, int timeoutMs);
    // Length of the first line in the push-back with its "\n", or -1.
    int FindLineEnd(std::size_t maxLength, int timeoutMs);
    // The line without "\n" and "\r"; a buffer gets a terminating zero.
    int ReadLine(char* buffer, std::size_t size, int timeoutMs);
    std::string ReadLine(std::size_t maxLength, int timeoutMs);

    void SetNonBlocking();
    void SetBlocking();
    void Ioctl(long command, unsigned long value);
    unsigned long Ioctl(long command);
    int ShutdownSend();
    int ShutdownReceive();

private:
    int SendFormatV(int timeoutMs, const char* format, std::va_list args);
};

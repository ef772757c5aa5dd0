#pragma once
// The counted handle of a socket record. Copies share the record; the last
// handle to go closes the socket. The use count is a plain integer: handles
// that share a record are copied and released on one thread at a time, while
// one thread may send and another receive on the same socket.

#include <cstdint>
#include <string>

#include <winsock2.h>

#include "remote/net/EWSocketAddr.h"

struct SocketRecord {
    bool open = true;      // false after Close or a failed send or receive
    std::string pushBack;  // received bytes not yet handed out by block and line reads
    SOCKET socket = INVALID_SOCKET;
    int useCount = 1;
};

enum EWSocketOptionLevel : int {
    kOptionLevelIp = 0,
    kOptionLevelTcp = 6,
    kOptionLevelSocket = 0xFFFF,
};

class EWSocketBase {
public:
    EWSocketBase() = default;
    EWSocketBase(const EWSocketBase& other);
    EWSocketBase& operator=(const EWSocketBase& other);
    ~EWSocketBase();

    bool IsOpen() const;
    // Closes the socket; the record stays until the last handle goes.
    void Close();

    EWSocketAddr GetPeerAddr() const;
    EWSocketAddr GetLocalAddr() const;
    EWInetAddr GetPeerInetAddr() const { return GetPeerAddr().GetAddress(); }
    int GetPeerPort() const { return GetPeerAddr().GetPort(); }
    EWInetAddr GetLocalInetAddr() const { return GetLocalAddr().GetAddress(); }
    int GetLocalPort() const { return GetLocalAddr().GetPort(); }
    unsigned long BytesAvailable() const;

    void SetOption(int level, int option, int value);
    int GetOption(int level, int option) const;
    void SetOption(int level, int option, const void* data, int sizeBytes);
    void GetOption(int level, int option, void* data, int& sizeBytes) const;

    void SetLinger(int value);
    bool GetLinger() const;
    void SetKeepAlive(int value);
    bool GetKeepAlive() const;
    void SetSendBufferSize(int bytes);
    int GetSendBufferSize() const;
    void SetReceiveBufferSize(int bytes);
    int GetReceiveBufferSize() const;
    void SetSendTimeout(int timeoutMs);
    int GetSendTimeout() const;
    void SetReceiveTimeout(int timeoutMs);
    int GetReceiveTimeout() const;
    void SetTimeouts(int timeoutMs);
    int GetTimeouts() const;  // the smaller of the two
    void SetIpTos(int value);
    int GetIpTos() const;
    void SetIpTtl(int value);
    int GetIpTtl() const;

protected:
    SocketRecord* RequireRecord(int line) const;
    void Release();

    SocketRecord* m_record = nullptr;
};

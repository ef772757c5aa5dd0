/*
 * Each Winsock call here takes its socket from RequireRecord, so an empty handle throws before
 * Winsock is reached, and a call that fails throws the last Winsock error. The named option
 * methods choose a level and an option number and go through the int overloads of SetOption and
 * GetOption, which pass to the raw overloads. Release does the counting for both the destructor
 * and assignment. Close acts on the shared record, so all handles that share it see the socket
 * closed.
 */
#include "remote/net/EWSocketBase.h"

#include <algorithm>

#include "remote/net/EWSocketCommon.h"

namespace {

constexpr const char* kUnitName = ".\\EWSocketBase";

// These numbers go to Winsock unchanged and have meaning only together with a level: the last two
// belong to kOptionLevelIp, the others to kOptionLevelSocket.
enum SocketOption : int {
    kOptionKeepAlive = 8,
    kOptionLinger = 128,
    kOptionSendBuffer = 4097,
    kOptionReceiveBuffer = 4098,
    kOptionSendTimeout = 4101,
    kOptionReceiveTimeout = 4102,
    kOptionIpTos = 3,
    kOptionIpTtl = 4,
};

}  // namespace

EWSocketBase::EWSocketBase(const EWSocketBase& other) : m_record(other.m_record)
{
    if (m_record)
        ++m_record->useCount;
}

EWSocketBase& EWSocketBase::operator=(const EWSocketBase& other)
{
    // Handles that already share a record need no change. Without this test, assigning a handle to
    // itself would release the record and then read back the null that Release left.
    if (other.m_record != m_record) {
        Release();
        m_record = other.m_record;
        if (m_record)
            ++m_record->useCount;
    }
    return *this;
}

EWSocketBase::~EWSocketBase()
{
    Release();
}

void EWSocketBase::Release()
{
    if (!m_record)
        return;
    // With a handle and one copy the count is 2: the first release leaves 1 and keeps the record,
    // the second reaches 0 and deletes it.
    if (--m_record->useCount <= 0) {
        if (m_record->socket != INVALID_SOCKET)
            closesocket(m_record->socket);
        delete m_record;
    }
    // A released handle is empty, so releasing it again does nothing.
    m_record = nullptr;
}

// Checks only that a record exists. After Close the socket is INVALID_SOCKET, and it is the
// Winsock call that fails, with WSAENOTSOCK (10038, stored as 38). The line is the caller's, so
// the exception points at the failing operation.
SocketRecord* EWSocketBase::RequireRecord(int line) const
{
    if (!m_record)
        ewsdetail::ThrowCode(kEWSBadAddress, kUnitName, line);
    return m_record;
}

bool EWSocketBase::IsOpen() const
{
    return m_record && m_record->open && m_record->socket != INVALID_SOCKET;
}

void EWSocketBase::Close()
{
    // The socket decides here, not the open flag: after a failed send or receive the flag is false
    // while the socket still has to be closed.
    if (!m_record || m_record->socket == INVALID_SOCKET)
        return;
    m_record->open = false;
    closesocket(m_record->socket);
    // Keeps Release from closing the same socket value again, which the system may have given to
    // another socket by then.
    m_record->socket = INVALID_SOCKET;
}

EWSocketAddr EWSocketBase::GetPeerAddr() const
{
    sockaddr_in address{};
    // On entry the size of the buffer, on return the size of the address written.
    int size = sizeof address;
    if (getpeername(RequireRecord(__LINE__)->socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        EWS_THROW_LAST();
    return EWSocketAddr(address);
}

EWSocketAddr EWSocketBase::GetLocalAddr() const
{
    sockaddr_in address{};
    int size = sizeof address;
    if (getsockname(RequireRecord(__LINE__)->socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        EWS_THROW_LAST();
    return EWSocketAddr(address);
}

unsigned long EWSocketBase::BytesAvailable() const
{
    // Counts what Winsock holds; bytes waiting in the record's pushBack are not included.
    u_long count = 0;
    if (ioctlsocket(RequireRecord(__LINE__)->socket, FIONREAD, &count) != 0)
        EWS_THROW_LAST();
    return count;
}

void EWSocketBase::SetOption(int level, int option, const void* data, int sizeBytes)
{
    if (setsockopt(RequireRecord(__LINE__)->socket, level, option, static_cast<const char*>(data),
                   sizeBytes) != 0)
        EWS_THROW_LAST();
}

// sizeBytes must hold the capacity of data on entry; Winsock replaces it with the number of bytes
// stored.
void EWSocketBase::GetOption(int level, int option, void* data, int& sizeBytes) const
{
    if (getsockopt(RequireRecord(__LINE__)->socket, level, option, static_cast<char*>(data), &sizeBytes) != 0)
        EWS_THROW_LAST();
}

void EWSocketBase::SetOption(int level, int option, int value)
{
    SetOption(level, option, &value, sizeof value);
}

int EWSocketBase::GetOption(int level, int option) const
{
    // Starts at zero so that an option returning fewer than four bytes leaves the rest defined.
    int value = 0;
    int size = sizeof value;
    GetOption(level, option, &value, size);
    return value;
}

void EWSocketBase::SetLinger(int value)
{
    SetOption(kOptionLevelSocket, kOptionLinger, value & 0xFF);
}
bool EWSocketBase::GetLinger() const
{
    return GetOption(kOptionLevelSocket, kOptionLinger) != 0;
}
void EWSocketBase::SetKeepAlive(int value)
{
    SetOption(kOptionLevelSocket, kOptionKeepAlive, value & 0xFF);
}
bool EWSocketBase::GetKeepAlive() const
{
    return GetOption(kOptionLevelSocket, kOptionKeepAlive) != 0;
}
void EWSocketBase::SetSendBufferSize(int bytes)
{
    SetOption(kOptionLevelSocket, kOptionSendBuffer, bytes);
}
int EWSocketBase::GetSendBufferSize() const
{
    return GetOption(kOptionLevelSocket, kOptionSendBuffer);
}
void EWSocketBase::SetReceiveBufferSize(int bytes)
{
    SetOption(kOptionLevelSocket, kOptionReceiveBuffer, bytes);
}
int EWSocketBase::GetReceiveBufferSize() const
{
    return GetOption(kOptionLevelSocket, kOptionReceiveBuffer);
}
void EWSocketBase::SetSendTimeout(int timeoutMs)
{
    SetOption(kOptionLevelSocket, kOptionSendTimeout, timeoutMs);
}
int EWSocketBase::GetSendTimeout() const
{
    return GetOption(kOptionLevelSocket, kOptionSendTimeout);
}
void EWSocketBase::SetReceiveTimeout(int timeoutMs)
{
    SetOption(kOptionLevelSocket, kOptionReceiveTimeout, timeoutMs);
}
int EWSocketBase::GetReceiveTimeout() const
{
    return GetOption(kOptionLevelSocket, kOptionReceiveTimeout);
}

void EWSocketBase::SetTimeouts(int timeoutMs)
{
    // If this throws, neither timeout has changed; if the next call throws, the send timeout is
    // already set.
    SetSendTimeout(timeoutMs);
    SetReceiveTimeout(timeoutMs);
}

int EWSocketBase::GetTimeouts() const
{
    return std::min(GetSendTimeout(), GetReceiveTimeout());
}

void EWSocketBase::SetIpTos(int value)
{
    SetOption(kOptionLevelIp, kOptionIpTos, value);
}
int EWSocketBase::GetIpTos() const
{
    return GetOption(kOptionLevelIp, kOptionIpTos);
}
void EWSocketBase::SetIpTtl(int value)
{
    SetOption(kOptionLevelIp, kOptionIpTtl, value);
}
int EWSocketBase::GetIpTtl() const
{
    return GetOption(kOptionLevelIp, kOptionIpTtl);
}

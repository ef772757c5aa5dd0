/*
 * Carries the protocol over one socket: OpenWith connects and runs the handshake, after which Read
 * takes bytes from the receive buffer or the inflate stream, and Write sends through SendAll.
 * ReceiveSome is where bytes leave the socket; it waits on an event, with a deadline. Reads,
 * writes and Close may meet on different threads, so m_ioLock guards a count of operations in
 * flight, and the handle is closed only when that count is zero. A first read failure is reported
 * as a broken connection, later ones as a terminated source.
 */
#include "remote/rfb/CRfbConnection.h"

#include <algorithm>
#include <chrono>

#include "remote/rfb/CAvException.h"
#include "remote/net/EWSPoll.h"
#include "remote/rfb/RfbHandshake.h"
#include "log/LogStream.h"
#include "log/Logger.h"

namespace morvu {

namespace {
constexpr const char* kUnitName = ".\\CRfbConnection";
const Logger s_log = Logger::GetLogger("Morvu.Skylet");

// Whole milliseconds until the deadline, rounded up: 0 or less once it has passed.
long long MsUntil(std::chrono::steady_clock::time_point deadline)
{
    // Rounding down would turn the last 0.4 ms into 0, which callers treat as time run out.
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
}
}  // namespace

// An auto-reset event: a successful wait clears it. If it cannot be created, OpenWith is what
// throws.
CRfbConnection::CRfbConnection() : m_readEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    InitStreams();
}

CRfbConnection::~CRfbConnection()
{
    Close();
    if (m_readEvent)
        CloseHandle(m_readEvent);
}

void CRfbConnection::InitStreams()
{
    m_readTimeoutMs = kReadTimeoutMs;
    m_rateMeter.SetLimit(kRateLimitBytesPerSecond);
    m_rateMeter.SetWindow(kRateWindowMs);
    m_major = 0;
    m_minor = 0;
    m_compressed = false;
    m_zlib = std::make_unique<ZlibInStream>(*this);
    m_redirect = nullptr;
    m_connected = false;
    m_broken = false;
}

void CRfbConnection::Connect(const std::string& address, const std::string& password,
                             const CRfbConnParams& params)
{
    const RfbAddress parsed = ParseAddress(address);
    Open(parsed.host, parsed.port, password, params);
}

// Counts one read or write in flight for as long as it lives. If BeginIo throws, the destructor
// does not run, so the count stays balanced.
class CRfbConnection::IoScope {
public:
    explicit IoScope(CRfbConnection& connection) : m_connection(connection) { m_connection.BeginIo(); }
    ~IoScope() { m_connection.EndIo(); }
    IoScope(const IoScope&) = delete;
    IoScope& operator=(const IoScope&) = delete;

private:
    CRfbConnection& m_connection;
};

void CRfbConnection::BeginIo()
{
    std::lock_guard<std::mutex> hold(m_ioLock);
    if (m_closing || !m_socket.IsOpen())
        throw EWSException(kEWSNotConnected, kUnitName, __LINE__);
    ++m_ioInFlight;
}

void CRfbConnection::EndIo()
{
    std::lock_guard<std::mutex> hold(m_ioLock);
    // With a read and a write in flight when Close comes, the first to leave takes the count from
    // 2 to 1 and the second, at 0, closes the handle.
    if (--m_ioInFlight == 0 && m_closing && m_socket.IsOpen())
        m_socket.Close();
}

void CRfbConnection::Open(const std::string& host, int port, const std::string& password,
                          const CRfbConnParams& params)
{
    OpenWith(host, port, password, params, nullptr);
}

void CRfbConnection::OpenProven(int port, const std::string& password, const CRfbConnParams& params,
                                const std::uint8_t (&challenge)[kVncChallengeBytes],
                                const std::function<void(int localPort)>& announce)
{
    const Proof proof{challenge, announce};
    OpenWith("127.0.0.1", port, password, params, &proof);
}

void CRfbConnection::OpenWith(const std::string& host, int port, const std::string& password,
                              const CRfbConnParams& params, const Proof* proof)
{
    {
        std::lock_guard<std::mutex> hold(m_ioLock);
        m_closing = false;
    }
    m_broken = false;
    // Bytes left over from an earlier connection must not be read as the start of this one.
    m_received.Clear();
    m_params = params;
    try {
        m_serverAddress = EWSocketAddr(host.c_str(), port);
        if (proof) {
            // Port 0 lets the system choose. The port is announced before connecting, so whoever
            // is told can know it before the connection arrives.
            m_socket.Bind(EWSocketAddr(EWInetAddr::kLoopback, 0));
            proof->announce(m_socket.GetLocalPort());
            m_socket.ConnectBound(m_serverAddress, kConnectTimeoutSeconds);
        } else {
            m_socket.Connect(m_serverAddress, kConnectTimeoutSeconds);
        }
        if (!m_readEvent)
            throw EWSException(WSAENOBUFS - 10000, kUnitName, __LINE__);  // no event to be had
        // Close may have left the event set.
        ResetEvent(m_readEvent);
        m_socket.SignalReadsTo(m_readEvent);
        // Bytes may have arrived before the event was attached, so the first ReceiveSome tries a
        // receive before it waits.
        m_mayHoldBytes = true;

        // One deadline for the whole handshake, however many reads and writes it takes.
        m_handshakeDeadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandshakeTimeoutMs);
        m_handshakeTimedOut = false;
        m_handshaking = true;
        RfbHandshake handshake(*this, m_params, m_sessionInfo);
        if (proof)
            handshake.RequireChallenge(proof->challenge);
        handshake.Run(password);
        m_handshaking = false;
        m_major = handshake.GetMajorVersion();
        m_minor = handshake.GetMinorVersion();
    } catch (const EWSException& e) {
        m_handshaking = false;
        Close();
        throw FailedToConnectServerException(e.GetMessage());
    } catch (...) {
        // A failed handshake leaves nothing open behind it.
        m_handshaking = false;
        Close();
        // Whichever step the time ran out in (and however it wrapped the
        // failure), it is the connect time-out's failure.
        if (m_handshakeTimedOut)
            throw FailedToConnectServerException(
                EWSException(kEWSTimedOut, kUnitName, __LINE__).GetMessage());
        throw;
    }
    // Read copies to the redirect only once this is set, which keeps a first handshake out of it.
    m_connected = true;
    if (m_redirect)
        m_redirect->SetSessionInfo(&m_sessionInfo);
}

bool CRfbConnection::IsOpen() const
{
    std::lock_guard<std::mutex> hold(m_ioLock);
    return !m_closing && m_socket.IsOpen();
}

void CRfbConnection::Close()
{
    std::lock_guard<std::mutex> hold(m_ioLock);
    if (m_closing || !m_socket.IsOpen())
        return;
    // Set before the shutdown, so the reading thread that it wakes gets DataSourceTerminated from
    // ThrowBroken and not a connection error.
    m_broken = true;
    m_closing = true;
    // Shutting down wakes a read blocked in another thread at once; the
    // last read or write to leave closes the handle.
    m_socket.ShutdownSend();
    m_socket.ShutdownReceive();
    if (m_ioInFlight == 0)
        m_socket.Close();
    else if (m_readEvent)
        SetEvent(m_readEvent);  // a waiting read sees m_closing at once
}

std::size_t CRfbConnection::ReadSome(void* buffer, std::size_t n)
{
    return Read(buffer, n, ReadMode::Some);
}

void CRfbConnection::ReadExact(void* buffer, std::size_t n)
{
    Read(buffer, n, ReadMode::Exact);
}

std::size_t CRfbConnection::ReadInSection(void* buffer, std::size_t n)
{
    // The inflate stream only ever takes the section's own compressed bytes.
    return m_compressed ? Read(buffer, n, ReadMode::Some) : 0;
}

std::size_t CRfbConnection::Read(void* buffer, std::size_t n, ReadMode mode)
{
    std::size_t got;
    try {
        got = m_compressed ? m_zlib->Read(buffer, n, mode) : ReadRaw(buffer, n, mode);
    } catch (const std::exception& e) {
        ThrowBroken(e);
    }
    if (m_redirect && m_connected && got > 0)
        m_redirect->Write(static_cast<const unsigned char*>(buffer), static_cast<int>(got));
    return got;
}

void CRfbConnection::ThrowBroken(const std::exception& e)
{
    s_log.Info() << "failed to read data due to " << e.what();
    // The exchange lets one failure through as ConnBrokenException; after it, or once Close has
    // set the flag, the reader ends quietly.
    if (m_broken.exchange(true))
        throw DataSourceTerminated();
    const CAvException* own = dynamic_cast<const CAvException*>(&e);
    throw ConnBrokenException(own ? own->GetText() : std::string(e.what()));
}

std::size_t CRfbConnection::ReadRaw(void* buffer, std::size_t n, ReadMode mode)
{
    // After Close nothing is handed out, held bytes included: a read ends as
    // it would on the socket.
    if (m_closing)
        throw EWSException(kEWSNotConnected, kUnitName, __LINE__);
    return m_received.Read(buffer, n, mode,
                           [this](void* to, std::size_t room) { return ReceiveSome(to, room); });
}

const std::uint8_t* CRfbConnection::ReadRawInPlace(std::size_t n, std::size_t* got, std::uint8_t*)
{
    if (m_closing)
        throw EWSException(kEWSNotConnected, kUnitName, __LINE__);
    return m_received.ReadInPlace(n, got,
                                  [this](void* to, std::size_t room) { return ReceiveSome(to, room); });
}

std::chrono::steady_clock::time_point CRfbConnection::WaitDeadline() const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    // With 200 ms of the handshake left and a longer read time-out, the wait ends after 200 ms.
    return m_handshaking ? std::min(deadline, m_handshakeDeadline) : deadline;
}

void CRfbConnection::CheckHandshakeTime()
{
    if (!m_handshaking || std::chrono::steady_clock::now() < m_handshakeDeadline)
        return;
    // OpenWith looks at the flag, as Read wraps the exception thrown here in another type.
    m_handshakeTimedOut = true;
    throw EWSException(kEWSTimedOut, kUnitName, __LINE__);
}

std::size_t CRfbConnection::ReceiveSome(void* buffer, std::size_t n)
{
    const IoScope io(*this);
    // Checked first, not only when a wait runs out: bytes that keep coming
    // keep waking the wait.
    CheckHandshakeTime();
    // Fixed ahead of the loop, so a wake-up that brings no bytes does not extend the wait.
    const auto deadline = WaitDeadline();
    for (;;) {
        if (m_mayHoldBytes) {
            // 0 means the server has closed its side; a negative result is taken as nothing there
            // yet.
            const int received = m_socket.ReceiveNow(buffer, n);
            if (received == 0)
                throw EWSException(kEWSNotConnected, kUnitName, __LINE__);
            if (received > 0) {
                // Fewer than asked for: the socket is empty now, and this
                // receive asked for an event on the next bytes.
                m_mayHoldBytes = static_cast<std::size_t>(received) == n;
                m_rateMeter.Record(CAvRateMeter::Now(), static_cast<std::uint32_t>(received));
                return static_cast<std::size_t>(received);
            }
            m_mayHoldBytes = false;
        }
        const long long left = MsUntil(deadline);
        const DWORD woke =
            left > 0 ? WaitForSingleObject(m_readEvent, static_cast<DWORD>(left)) : WAIT_TIMEOUT;
        if (woke == WAIT_TIMEOUT) {
            CheckHandshakeTime();
            // A plain time-out is reported as 0 bytes, which leaves the decision to the caller.
            return 0;
        }
        // Close sets the event too, so a wake-up need not mean data.
        if (woke != WAIT_OBJECT_0 || m_closing)
            throw EWSException(kEWSNotConnected, kUnitName, __LINE__);
        m_mayHoldBytes = true;
    }
}

void CRfbConnection::SendAll(const void* data, std::size_t n)
{
    const auto* bytes = static_cast<const char*>(data);
    while (n > 0) {
        // Each wait gets a fresh deadline, so a long send may exceed the time-out in total as long
        // as the socket keeps taking bytes.
        const int sent = m_socket.SendNow(bytes, n);
        if (sent > 0) {
            bytes += sent;
            n -= static_cast<std::size_t>(sent);
            continue;
        }
        // The socket does not block since it signals reads: wait for room.
        const long long left = MsUntil(WaitDeadline());
        EWSPoll poll;
        poll.Add(m_socket, kPollWrite);
        if (left <= 0 || poll.Wait(static_cast<long>(left)) == 0) {
            // During the handshake the wait ends at its deadline at the latest.
            if (m_handshaking)
                m_handshakeTimedOut = true;
            throw EWSException(kEWSTimedOut, kUnitName, __LINE__);
        }
    }
}

std::size_t CRfbConnection::Write(const void* data, std::size_t n)
{
    try {
        // Held for the whole message, so that an input event and an update request from different
        // threads do not mix their bytes.
        std::lock_guard<std::mutex> hold(m_writeLock);
        const IoScope io(*this);
        SendAll(data, n);
    } catch (const std::exception& e) {
        s_log.Info() << "failed to send data due to " << e.what();
        // Part of the message may be out already, so the stream cannot be continued. The lock and
        // the IoScope have been released by now, so Close can close the handle itself if no read
        // is in flight.
        Close();
        throw ConnBrokenException(e.what());
    }
    return n;
}

void CRfbConnection::SetCompress(bool on, std::uint32_t n)
{
    // Sections do not nest: ClearCompress has to end one before the next call, even a call that
    // passes false.
    if (m_compressed)
        throw InternalErrException("Invalid setCompress operation");
    m_compressed = on;
    m_zlib->SetRemaining(n);
}

void CRfbConnection::ClearCompress()
{
    if (!m_compressed)
        return;
    m_compressed = false;
    // Leftovers are not part of what the reader consumed, so they are not
    // redirected into the recording.
    try {
        // Raw reads resume right after the section, so its unread rest has to be consumed.
        m_zlib->Drain();
    } catch (const std::exception& e) {
        ThrowBroken(e);
    }
}

void CRfbConnection::SetBandwidth(std::uint32_t bitsPerSecond)
{
    // 1000000 bits give 125000 bytes. Under 8 bits the limit is 0, and WaitBandwidth then waits
    // until the measured rate has fallen to 0.
    m_rateMeter.SetLimit(bitsPerSecond / 8);
}

void CRfbConnection::WaitBandwidth()
{
    m_rateMeter.Wait();
}

}  // namespace morvu

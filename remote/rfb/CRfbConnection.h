#pragma once
// The client end of a remote framebuffer connection over TCP: handshake,
// then the byte source of the update reader. From the end of the handshake
// on, every byte handed to the reader is also copied to the data redirect
// (inflated bytes for compressed input).
//
// Threads: the update thread does all reading. Writes may come from several
// threads at once (update requests, input events, key-point requests) and
// are serialised here. Close may be called from any thread, the reading and
// writing ones included: it shuts the socket down at once, so a read blocked
// in it ends with DataSourceTerminated, but the handle itself is closed only
// once no read or write is using it, so a handle the system hands out again
// can never feed a reader of this connection.
//
// The socket signals an event of its own when bytes or the end arrive, and
// a read waits on that event, not on a socket poll: under Wine a poll that
// has fired keeps the wine server polling the socket until the reader has
// fetched the poll's result, which costs it a loop per update.

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "remote/rfb/CAvRateMeter.h"
#include "remote/rfb/CRfbConnParams.h"
#include "remote/net/EWSException.h"
#include "remote/net/EWSocket.h"
#include "remote/rfb/IAvDataRedirect.h"
#include "remote/rfb/IAvDataSource.h"
#include "remote/rfb/VncAuth.h"
#include "remote/stream/IRawByteReader.h"
#include "remote/net/RfbAddress.h"
#include "remote/stream/ReceiveBuffer.h"
#include "remote/stream/ZlibInStream.h"

namespace morvu {

class CRfbConnection : public IAvDataSource, public IRawByteReader {
public:
    // One receive of the streaming phase: a lesson may show a still screen
    // for minutes, so a wait that runs out is simply asked again.
    static constexpr int kReadTimeoutMs = 600000;
    static constexpr int kConnectTimeoutSeconds = 15;
    // The whole handshake after the connect. It runs on the caller's thread,
    // the program's window included, so a peer on the port that accepts and
    // then says nothing, or a byte now and then, must not hold it longer.
    static constexpr int kHandshakeTimeoutMs = 15000;
    static constexpr std::uint32_t kRateWindowMs = 20000;
    static constexpr std::uint32_t kRateLimitBytesPerSecond = 0x20000;

    CRfbConnection();
    ~CRfbConnection() override;

    void InitStreams();
    // Not owned; set before Connect.
    void SetDataRedirect(IAvDataRedirect* redirect) { m_redirect = redirect; }

    static RfbAddress ParseAddress(const std::string& text) { return ParseRfbAddress(text); }
    // The password is used for the handshake only; it is neither kept nor logged.
    void Connect(const std::string& address, const std::string& password, const CRfbConnParams& params);
    void Open(const std::string& host, int port, const std::string& password, const CRfbConnParams& params);
    // Opens 127.0.0.1:`port` only for a server that proves itself: the socket
    // is bound first and `announce` is called with its local port before it
    // connects (to leave `challenge` where only the meant server finds it);
    // a server that then sends another challenge, or no challenge, gets
    // nothing and the open fails with ServerUnprovenException.
    void OpenProven(int port, const std::string& password, const CRfbConnParams& params,
                    const std::uint8_t (&challenge)[kVncChallengeBytes],
                    const std::function<void(int localPort)>& announce);
    bool IsOpen() const;
    // How long one receive waits before the read asks again (kReadTimeoutMs
    // unless set); set before reading.
    void SetReadTimeout(int milliseconds) { m_readTimeoutMs = milliseconds; }

    int GetMajorVersion() const { return m_major; }
    int GetMinorVersion() const { return m_minor; }
    const CRfbConnParams& GetParams() const { return m_params; }

    // IAvDataSource
    void Close() override;
    const RfbSessionInfo* GetSessionInfo() override { return &m_sessionInfo; }
    bool IsSilent() override { return false; }
    std::size_t ReadSome(void* buffer, std::size_t n) override;
    void ReadExact(void* buffer, std::size_t n) override;
    std::size_t ReadInSection(void* buffer, std::size_t n) override;
    std::size_t Write(const void* data, std::size_t n) override;
    void SetCompress(bool on, std::uint32_t n) override;
    void ClearCompress() override;
    void Recover() override {}
    void SetBandwidth(std::uint32_t bitsPerSecond) override;
    void WaitBandwidth() override;

    // IRawByteReader: socket reads below decompression, served from the
    // receive buffer; what comes off the socket is fed to the rate meter.
    std::size_t ReadRaw(void* buffer, std::size_t n, ReadMode mode) override;
    const std::uint8_t* ReadRawInPlace(std::size_t n, std::size_t* got, std::uint8_t* scratch) override;

private:
    struct Proof {
        const std::uint8_t (&challenge)[kVncChallengeBytes];
        const std::function<void(int localPort)>& announce;
    };
    void OpenWith(const std::string& host, int port, const std::string& password,
                  const CRfbConnParams& params, const Proof* proof);

    // The first failure of a read reports the connection broken (with our
    // own text where we have one); every later one reports it terminated.
    [[noreturn]] void ThrowBroken(const std::exception& e);

    std::size_t Read(void* buffer, std::size_t n, ReadMode mode);
    // What the socket holds, waiting at most the read time-out for some:
    // 0 when the wait ran out; throws when the peer has closed, and with
    // code 60 when the handshake's time is up.
    std::size_t ReceiveSome(void* buffer, std::size_t n);
    // All of it; waits for room at most the read time-out at a time (and
    // not past the handshake's deadline), else throws with code 60.
    void SendAll(const void* data, std::size_t n);
    // When a wait that starts now must end: after the read time-out, or at
    // the handshake's deadline when that comes first.
    std::chrono::steady_clock::time_point WaitDeadline() const;
    // Throws with code 60, noting it for Open, once the handshake's time is up.
    void CheckHandshakeTime();

    // Brackets every use of the socket by a read or a write; the first
    // throws when the connection is closed.
    class IoScope;
    void BeginIo();
    void EndIo();

    EWSocket m_socket;
    HANDLE m_readEvent = nullptr;  // auto-reset; bytes or the end arrived, or Close
    // Bytes may wait in the socket: the event woke the reader (or nothing
    // is known yet) and no receive has found the socket empty since. A
    // receive asks for an event only for what comes after it. Update
    // thread only.
    bool m_mayHoldBytes = true;
    EWSocketAddr m_serverAddress;
    int m_readTimeoutMs = kReadTimeoutMs;
    // Set and cleared by Open on its own thread, the only one that reads and
    // writes during the handshake (Close does not look at them).
    bool m_handshaking = false;
    bool m_handshakeTimedOut = false;
    std::chrono::steady_clock::time_point m_handshakeDeadline;
    int m_major = 0;
    int m_minor = 0;
    CRfbConnParams m_params;
    RfbSessionInfo m_sessionInfo;
    CAvRateMeter m_rateMeter;
    bool m_compressed = false;
    std::unique_ptr<ZlibInStream> m_zlib;
    ReceiveBuffer m_received;  // update thread only
    IAvDataRedirect* m_redirect = nullptr;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_broken{false};
    std::mutex m_writeLock;  // one message at a time on the wire
    mutable std::mutex m_ioLock;
    int m_ioInFlight = 0;  // guarded by m_ioLock
    // Set under m_ioLock: shut down, handle closed when idle. Read without it
    // by reads served from the receive buffer.
    std::atomic<bool> m_closing{false};
};

}  // namespace morvu

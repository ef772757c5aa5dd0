#pragma once
// The update reader of the remote framebuffer client. On a thread of its own
// it reads the server's messages from an IAvDataSource, decodes the
// rectangles of each framebuffer update into an IAvDisplay, and answers every
// update with the next update request. It does not know what kind of source
// it reads: a live connection or a recorded stream.
//
// Threads: Start, Stop and the setters run on the owner's thread; the display
// calls SendPointerEvent and SendKeyEvent on its user-interface thread; the
// encoder kernel calls RequestFullUpdate on its own thread. Everything else,
// every display call included, runs on the update thread.
//
// A protocol error ends the session: the reader never goes on parsing at an
// arbitrary byte of a stream it has lost track of.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "remote/rfb/CAvException.h"
#include "remote/rfb/CRfbConnParams.h"
#include "remote/decode/Decoder.h"
#include "remote/rfb/IAvDataSource.h"
#include "remote/pixels/Rect.h"
#include "remote/rfb/RfbSessionInfo.h"

namespace morvu {

class IAvDataRedirect;
class IAvDisplay;

class CAvRenderer {
public:
    // Runs on the update thread after a failure has ended it; the failure
    // comes as this family's exception (others are wrapped as internal errors).
    using ErrorHandler = std::function<void(const CAvException& failure)>;
    using TerminatedCallback = std::function<void()>;

    static constexpr std::uint32_t kDefaultRefreshIntervalMs = 10000;

    CAvRenderer();
    virtual ~CAvRenderer();
    CAvRenderer(const CAvRenderer&) = delete;
    CAvRenderer& operator=(const CAvRenderer&) = delete;

    // Throws InvalidMessageException for a session size the client cannot hold.
    void Start(const CRfbConnParams& params, IAvDataSource* source);
    void Stop();
    // Reads the whole source on the calling thread, without an update thread:
    // for decoding a captured stream (the decoder benchmark, fuzzing).
    void RunToEnd(const CRfbConnParams& params, IAvDataSource* source);
    void SetDisplay(IAvDisplay* display) { m_display = display; }
    void SetDataRedirect(IAvDataRedirect* redirect) { m_redirect = redirect; }
    // 0 switches the periodic full update off.
    void SetRefreshInterval(std::uint32_t intervalMs) { m_refreshIntervalMs = intervalMs; }
    void SetErrorHandler(ErrorHandler handler) { m_errorHandler = std::move(handler); }
    void RequestFullUpdate();

    virtual const RfbSessionInfo* GetSessionInfo();
    virtual void SendPointerEvent(int x, int y, std::uint8_t buttonMask);
    virtual void SendKeyEvent(std::uint32_t keySymbol, bool down);

    bool IsRunning() const { return m_running; }

    // Lets go of a reader from any thread, its own update thread included (an
    // error handler that closes the session): a reader cannot be freed under
    // its running thread, so it is then stopped and frees itself when that
    // thread has left it. From any other thread it is stopped and freed now.
    static void Dispose(std::unique_ptr<CAvRenderer> reader);

private:
    void Prepare(const CRfbConnParams& params, IAvDataSource* source);
    void Run();
    void ProcessMessages();
    void ReadFramebufferUpdate();
    void ReadRectangle(bool silent);
    void SkipCursorShape(const Rect& rect);
    void ReadServerCutText();
    void ReadResize();
    void ResizeFramebuffer(int width, int height);
    void CheckInsideFramebuffer(const Rect& rect) const;
    Decoder* DecoderFor(int encoding);
    void RequestNextUpdate();
    void SendUpdateRequest(int x, int y, int width, int height, bool incremental);
    void NotifyTerminated();
    void ReadHeader(void* buffer, int totalBytes);
    void Discard(std::uint64_t n);
    void WaitForThreadEnd();

    ErrorHandler m_errorHandler;
    TerminatedCallback m_terminated;
    RefPtr<IAvDataSource> m_source;
    int m_headerCount = 0;
    IAvDisplay* m_display = nullptr;
    IAvDataRedirect* m_redirect = nullptr;
    CRfbConnParams m_params;
    std::string m_cutText;
    std::unique_ptr<Decoder> m_decoders[Decoder::kEncodingSlots];
    std::atomic<std::uint32_t> m_refreshIntervalMs{kDefaultRefreshIntervalMs};
    std::atomic<std::uint64_t> m_lastFullUpdateMs{0};
    // The size the server draws at now: the session's at Start, then each
    // size change. Update requests and rectangle checks use it.
    std::atomic<int> m_framebufferWidth{0};
    std::atomic<int> m_framebufferHeight{0};
    std::thread m_thread;
    // Held by Start until m_thread is assigned: a reader that ends at once and
    // frees itself must not do so before.
    std::mutex m_startLock;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    // The thread inside Run, and whether it frees the reader on leaving it.
    // Both change only on that thread.
    std::atomic<std::thread::id> m_runThread{};
    bool m_freeOnRunEnd = false;
};

}  // namespace morvu

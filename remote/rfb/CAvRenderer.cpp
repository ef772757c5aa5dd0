/*
 * Drives one remote-screen session: Start or RunToEnd prepares the source and the display, and Run
 * then sends a full update request and loops over server messages until it is stopped or something
 * throws. A message handler has to consume its whole message, as the next type byte is read
 * straight after it. A framebuffer update ends with the request for the next one, which keeps the
 * exchange going. Failures on the reading path become callbacks in Run, while a failed write of an
 * input event is reported through NotifyTerminated.
 */
#include "remote/rfb/CAvRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "log/LogStream.h"
#include "log/Logger.h"
#include "remote/pixels/FramebufferLimits.h"
#include "remote/rfb/IAvDataRedirect.h"
#include "remote/display/IAvDisplay.h"
#include "remote/rfb/RecordingActive.h"
#include "remote/rfb/UpdateThreadPlatform.h"
#include "remote/stream/RfbWire.h"

namespace morvu {
namespace {

enum ServerMessage : std::uint8_t {
    kFramebufferUpdate = 0,
    kSetColourMapEntries = 1,
    kBell = 2,
    kServerCutText = 3,
    kResizeFrame = 4,  // our server's own message
};

enum ClientMessage : std::uint8_t {
    kFramebufferUpdateRequest = 3,
    kKeyEvent = 4,
    kPointerEvent = 5,
};

const Logger s_log = Logger::GetLogger("Morvu.Skylet");

constexpr int kCopyRectEncoding = 1;
constexpr int kStopWaitSteps = 30;
constexpr auto kStopWaitStep = std::chrono::milliseconds(100);
constexpr std::size_t kCutTextReserveBytes = 4096;
constexpr std::size_t kDiscardChunkBytes = 4096;

std::uint64_t TickCountMs()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

CAvRenderer::CAvRenderer()
{
    m_cutText.reserve(kCutTextReserveBytes);
}

CAvRenderer::~CAvRenderer()
{
    // Destroying a std::thread that is still joinable would end the process, so a started reader
    // is stopped first.
    if (m_thread.joinable())
        Stop();
}

void CAvRenderer::WaitForThreadEnd()
{
    // ProcessMessages looks at this between messages, so a thread blocked in a read leaves only
    // once that read returns or throws.
    m_stop = true;
    if (!m_thread.joinable())
        return;
    // A handler running on the update thread may stop its own reader.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // A thread cannot join itself, and the thread object must not stay joinable if the reader
        // is freed at the end of Run.
        m_thread.detach();
        return;
    }
    for (int i = 0; i < kStopWaitSteps && m_running; ++i)
        std::this_thread::sleep_for(kStopWaitStep);
    m_thread.join();
}

void CAvRenderer::Dispose(std::unique_ptr<CAvRenderer> reader)
{
    if (!reader)
        return;
    // Asked before Stop, and reliable since m_runThread equals the caller's id only while the
    // caller itself is inside Run.
    const bool insideRun = reader->m_runThread.load() == std::this_thread::get_id();
    reader->Stop();
    if (insideRun) {
        reader->m_freeOnRunEnd = true;
        reader.release();  // Run's caller frees it on the way out
    }
}

void CAvRenderer::Start(const CRfbConnParams& params, IAvDataSource* source)
{
    // Ends an earlier run first, which sets m_stop, so the flag can be cleared only after this. If
    // it throws, no thread has been started.
    Prepare(params, source);
    m_stop = false;
    m_running = true;
    std::lock_guard<std::mutex> started(m_startLock);
    m_thread = std::thread([this] {
        {
            // Taking and dropping the lock waits until Start has assigned m_thread; otherwise a
            // handler calling Stop from Run could find the thread not joinable yet and leave it
            // undetached.
            std::lock_guard<std::mutex> assigned(m_startLock);
        }
        Run();
        if (m_freeOnRunEnd) {
            delete this;
            return;
        }
        m_running = false;
    });
}

void CAvRenderer::RunToEnd(const CRfbConnParams& params, IAvDataSource* source)
{
    Prepare(params, source);
    m_stop = false;
    m_running = true;
    Run();
    if (m_freeOnRunEnd) {
        delete this;
        return;
    }
    m_running = false;
    m_display->SetRenderer(nullptr);
}

void CAvRenderer::Prepare(const CRfbConnParams& params, IAvDataSource* source)
{
    WaitForThreadEnd();
    m_params = params;
    m_source = source;
    // The size is checked before the display is attached, so a refused session never reaches it.
    const RfbSessionInfo* info = source->GetSessionInfo();
    if (info->width > kMaxFramebufferSide || info->height > kMaxFramebufferSide)
        throw InvalidMessageException("Framebuffer size out of range");
    m_framebufferWidth = info->width;
    m_framebufferHeight = info->height;
    m_display->SetRenderer(this);
    for (auto& decoder : m_decoders)
        decoder.reset();
    m_display->Resize(info->width, info->height);
}

void CAvRenderer::Stop()
{
    WaitForThreadEnd();
    if (m_display)
        m_display->SetRenderer(nullptr);
}

const RfbSessionInfo* CAvRenderer::GetSessionInfo()
{
    return m_source ? m_source->GetSessionInfo() : nullptr;
}

void CAvRenderer::Run()
{
    m_runThread = std::this_thread::get_id();
    // Clears the id on every way out of Run; ids can be reused by the system, and a stale one
    // would make Dispose defer a free that nobody carries out.
    struct LeaveRun {
        std::atomic<std::thread::id>& thread;
        ~LeaveRun() { thread = std::thread::id(); }
    } leave{m_runThread};
    try {
        RequestFullUpdate();
        m_display->OnReady();
        SetCurrentUpdateThreadPriority(RecordingActive ? UpdateThreadPriority::BelowNormal
                                                       : UpdateThreadPriority::Highest);
        ProcessMessages();
        s_log.Info() << "Update-processing thread finishing";
        return;
    } catch (const DataSourceTerminated&) {
        NotifyTerminated();
        return;
    } catch (const CAvException& e) {
        // The display is detached first and the handler called last, since the handler may dispose
        // of this reader.
        s_log.Severe() << "remote-screen session failed: " << e.GetText().c_str();
        NotifyTerminated();
        if (m_errorHandler)
            m_errorHandler(e);
    } catch (const std::exception& e) {
        s_log.Severe() << "std::exception: " << e.what();
        NotifyTerminated();
        if (m_errorHandler)
            m_errorHandler(InternalErrException(e.what()));
    } catch (...) {
        s_log.Severe() << "unknown exception: ";
        NotifyTerminated();
        if (m_errorHandler)
            m_errorHandler(InternalErrException("unknown exception"));
    }
}

void CAvRenderer::ProcessMessages()
{
    while (!m_stop) {
        std::uint8_t type;
        m_source->ReadExact(&type, 1);
        // The type byte is part of the header, so ReadHeader continues at byte 1.
        m_headerCount = 1;
        switch (type) {
            case kFramebufferUpdate:
                ReadFramebufferUpdate();
                break;
            case kSetColourMapEntries:
                s_log.Warning() << "rfbSetColorMapEntries read "
                                << "but not supported";
                throw InvalidMessageException("rfbSetColorMapEntries read but not supported");
            case kBell:
                PlayServerBell();
                break;
            case kServerCutText:
                ReadServerCutText();
                break;
            case kResizeFrame:
                ReadResize();
                break;
            default:
                s_log.Warning() << "Unknown message type " << type;
                throw InvalidMessageException("Unknown server message type");
        }
    }
}

// Reads the rest of the current message's fixed header, whose first
// m_headerCount bytes have been read already.
void CAvRenderer::ReadHeader(void* buffer, int totalBytes)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Byte 0 of the buffer stays unset, but the others keep their wire offsets: a 4-byte header
    // reads 3 bytes here, and the rectangle count is at offset 2.
    m_source->ReadExact(bytes + m_headerCount, static_cast<std::size_t>(totalBytes - m_headerCount));
    m_headerCount = totalBytes;
}

void CAvRenderer::Discard(std::uint64_t n)
{
    std::uint8_t scratch[kDiscardChunkBytes];
    while (n > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof scratch));
        m_source->ReadExact(scratch, chunk);
        n -= chunk;
    }
}

void CAvRenderer::ReadFramebufferUpdate()
{
    std::uint8_t header[4];
    ReadHeader(header, sizeof header);
    const int rectangles = rfbwire::ReadU16(header + 2);
    // Asked once per update, so that the begin and end calls of one update agree even if the
    // source changes its answer meanwhile.
    const bool silent = m_source->IsSilent();
    if (!silent)
        m_display->BeginUpdate();
    // Every announced rectangle is read, also after a size change, so that
    // the next message starts where the server put it.
    for (int i = 0; i < rectangles; ++i)
        ReadRectangle(silent);
    if (!silent)
        m_display->EndUpdate();
    RequestNextUpdate();
}

void CAvRenderer::ReadRectangle(bool silent)
{
    std::uint8_t header[12];
    m_source->ReadExact(header, sizeof header);
    const Rect rect = Rect::FromSize(rfbwire::ReadU16(header), rfbwire::ReadU16(header + 2),
                                     rfbwire::ReadU16(header + 4), rfbwire::ReadU16(header + 6));
    // Signed, because pseudo-encodings such as -223 and -239 are negative.
    const auto encoding = static_cast<std::int32_t>(rfbwire::ReadU32(header + 8));

    if (encoding == kRfbEncodingDesktopSize) {
        // Here the rectangle carries the new size and no pixel data. Later rectangles of the same
        // update are checked against it, and ReadFramebufferUpdate sends the next request.
        ResizeFramebuffer(rect.Width(), rect.Height());
        m_display->Resize(rect.Width(), rect.Height());
        m_display->OnReady();
        return;
    }
    // Handled ahead of the bounds check: the position of a cursor rectangle is its hotspot, not a
    // place in the framebuffer.
    if (encoding == kRfbEncodingCursor) {
        SkipCursorShape(rect);
        return;
    }
    if (rect.IsEmpty())
        return;
    CheckInsideFramebuffer(rect);
    if (!silent)
        m_display->BeginRect(rect, encoding);
    if (encoding == kCopyRectEncoding) {
        std::uint8_t source[4];
        m_source->ReadExact(source, sizeof source);
        const int sourceX = rfbwire::ReadU16(source);
        const int sourceY = rfbwire::ReadU16(source + 2);
        // The source needs its own check: in a framebuffer 640 wide, a 100-wide copy from x 600
        // would end at 700.
        CheckInsideFramebuffer(Rect::FromSize(sourceX, sourceY, rect.Width(), rect.Height()));
        m_display->CopyRect(rect, sourceX, sourceY);
    } else {
        DecoderFor(encoding)->Decode(rect, m_display);
    }
    if (!silent)
        m_display->EndRect(rect, encoding);
}

Decoder* CAvRenderer::DecoderFor(int encoding)
{
    if (encoding < 0 || encoding >= Decoder::kEncodingSlots)
        throw InvalidMessageException("Unknown rect encoding ");
    // Decoders are made on first use and kept until the next Prepare: ZRLE, for one, runs a single
    // zlib stream through all its rectangles.
    auto& decoder = m_decoders[encoding];
    if (!decoder) {
        decoder = Decoder::createDecoder(encoding, m_source.Get());
        if (!decoder) {
            s_log.Warning() << "Unknown rect encoding " << encoding;
            throw InvalidMessageException("Unknown rect encoding ");
        }
    }
    return decoder.get();
}

void CAvRenderer::CheckInsideFramebuffer(const Rect& rect) const
{
    if (!rect.IsInside({0, 0, m_framebufferWidth, m_framebufferHeight}))
        throw InvalidMessageException("Rectangle outside the framebuffer");
}

void CAvRenderer::ResizeFramebuffer(int width, int height)
{
    if (width > kMaxFramebufferSide || height > kMaxFramebufferSide)
        throw InvalidMessageException("Framebuffer size out of range");
    m_framebufferWidth = width;
    m_framebufferHeight = height;
}

void CAvRenderer::SkipCursorShape(const Rect& rect)
{
    const auto width = static_cast<std::uint64_t>(rect.Width());
    const auto height = static_cast<std::uint64_t>(rect.Height());
    // A negative depth would become a huge unsigned count, hence the floor of 0.
    const auto bytesPerPixel = static_cast<std::uint64_t>(std::max(m_display->GetBitsPerPixel(), 0) / 8);
    // Pixels, then a mask of one bit a pixel with rows padded to whole bytes: a 10 by 10 cursor at
    // 16 bits takes 200 + 20 = 220 bytes.
    Discard(width * height * bytesPerPixel + height * ((width + 7) / 8));
}

void CAvRenderer::ReadServerCutText()
{
    std::uint8_t header[8];
    ReadHeader(header, sizeof header);
    const std::uint32_t length = rfbwire::ReadU32(header + 4);
    if (length > kMaxCutTextBytes) {
        s_log.Warning() << "server cut text dropped, bytes: " << length;
        // Read and dropped rather than refused, so the session goes on at the next message.
        Discard(length);
        return;
    }
    m_cutText.resize(length);
    if (length > 0)
        m_source->ReadExact(m_cutText.data(), length);
    if (m_display)
        m_display->ServerCutText(m_cutText.data(), static_cast<int>(length));
}

void CAvRenderer::ReadResize()
{
    std::uint8_t header[6];
    ReadHeader(header, sizeof header);
    const int width = rfbwire::ReadU16(header + 2);
    const int height = rfbwire::ReadU16(header + 4);
    ResizeFramebuffer(width, height);
    m_display->Resize(width, height);
    RequestFullUpdate();
    RequestNextUpdate();
    m_display->OnReady();
}

void CAvRenderer::RequestFullUpdate()
{
    if (!m_source)
        return;
    SendUpdateRequest(0, 0, m_framebufferWidth, m_framebufferHeight, false);
    m_lastFullUpdateMs = TickCountMs();
    if (m_redirect)
        m_redirect->FlushAndReset();
}

void CAvRenderer::RequestNextUpdate()
{
    // Copied once, as the owner may change it between the two tests. With 10000 and a last full
    // update at 50000, 59999 still gives an incremental request and 60000 a full one.
    const std::uint32_t interval = m_refreshIntervalMs;
    if (interval != 0 && TickCountMs() - m_lastFullUpdateMs >= interval) {
        RequestFullUpdate();
        return;
    }
    if (m_redirect)
        m_redirect->Flush();
    SendUpdateRequest(0, 0, m_framebufferWidth, m_framebufferHeight, true);
}

void CAvRenderer::SendUpdateRequest(int x, int y, int width, int height, bool incremental)
{
    std::uint8_t request[10] = {kFramebufferUpdateRequest, static_cast<std::uint8_t>(incremental ? 1 : 0)};
    rfbwire::WriteU16(request + 2, static_cast<std::uint16_t>(x));
    rfbwire::WriteU16(request + 4, static_cast<std::uint16_t>(y));
    rfbwire::WriteU16(request + 6, static_cast<std::uint16_t>(width));
    rfbwire::WriteU16(request + 8, static_cast<std::uint16_t>(height));
    // May block the calling thread while data is coming in too fast; holding the request back
    // slows the server, which answers requests.
    m_source->WaitBandwidth();
    try {
        m_source->Write(request, sizeof request);
    } catch (const ConnBrokenException&) {
        // Not rethrown: the next read on the closed connection ends the session, so
        // NotifyTerminated can run twice for it.
        NotifyTerminated();
    }
}

void CAvRenderer::SendPointerEvent(int x, int y, std::uint8_t buttonMask)
{
    constexpr int kMaxCoordinate = 0xFFFF;
    std::uint8_t event[6] = {kPointerEvent, buttonMask};
    // Clamped because the cast would wrap: a drag to x -1 would arrive as 65535.
    rfbwire::WriteU16(event + 2, static_cast<std::uint16_t>(std::clamp(x, 0, kMaxCoordinate)));
    rfbwire::WriteU16(event + 4, static_cast<std::uint16_t>(std::clamp(y, 0, kMaxCoordinate)));
    try {
        if (m_source)
            m_source->Write(event, sizeof event);
    } catch (...) {
        // Nothing may escape here, since the caller is the display's user-interface code.
        NotifyTerminated();
    }
}

void CAvRenderer::SendKeyEvent(std::uint32_t keySymbol, bool down)
{
    // Bytes 2 and 3 are padding and the symbol goes out high byte first: 0xFF0D becomes 0, 0,
    // 0xFF, 0x0D.
    std::uint8_t event[8] = {kKeyEvent,
                             static_cast<std::uint8_t>(down ? 1 : 0),
                             0,
                             0,
                             static_cast<std::uint8_t>(keySymbol >> 24),
                             static_cast<std::uint8_t>(keySymbol >> 16),
                             static_cast<std::uint8_t>(keySymbol >> 8),
                             static_cast<std::uint8_t>(keySymbol)};
    try {
        if (m_source)
            m_source->Write(event, sizeof event);
    } catch (...) {
        NotifyTerminated();
    }
}

void CAvRenderer::NotifyTerminated()
{
    if (m_terminated)
        m_terminated();
    if (m_display) {
        m_display->SetRenderer(nullptr);
        m_display->Reset();
    }
}

}  // namespace morvu

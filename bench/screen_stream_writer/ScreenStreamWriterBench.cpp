// Writes one hour of a recorded screen stream through the screen-stream
// writer into a sink that keeps nothing, and prints the time with its ratio
// to compressing the same bytes with zlib alone at the writer's settings and
// flush points (level 9, a sync flush after each update, as a live writer
// must, and a new stream where the writer starts one when its chunk numbers
// run out), in alternating rounds of the same run. The capture
// (bench/zrle-decode/capture.py) is decoded once through the update reader
// to learn what a live connection hands the writer: the bytes the reader
// consumes, compressed sections inflated, with the reader's flushes between
// updates. That run is then repeated until it covers an hour.
//
//     screen_stream_writer_bench CAPTURE [--capture-seconds S]
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "CaptureSource.h"
#include "bench/common/BenchTiming.h"
#include "recorder/screen/CVncSampleWriter.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/display/MemoryFrameDisplay.h"
#include "remote/rfb/CAvRenderer.h"

namespace morvu::bench {
namespace {

constexpr double kHourSeconds = 3600;
constexpr int kRounds = 5;

// What the writer is handed between two flushes.
using Piece = std::vector<std::uint8_t>;

// Collects the reader's flushes; the tee source collects the bytes.
class PieceRecorder final : public IAvDataRedirect {
public:
    void SetSessionInfo(const RfbSessionInfo*) override {}
    void ResetCompressor() override {}
    void Write(const unsigned char* data, int n) override { m_open.insert(m_open.end(), data, data + n); }
    void Flush() override { Close(); }
    void FlushAndReset() override { Close(); }
    void Lock() override {}
    void Unlock() override {}

    std::vector<Piece> pieces;

private:
    void Close()
    {
        if (!m_open.empty())
            pieces.push_back(std::move(m_open));
        m_open.clear();
    }
    Piece m_open;
};

// Hands the writer what the reader consumes, as the live connection does.
class TeeSource final : public CaptureSource {
public:
    TeeSource(const RfbSessionInfo& info, const std::uint8_t* data, std::size_t size,
              IAvDataRedirect* redirect)
        : CaptureSource(info, data, size), m_redirect(redirect)
    {}
    std::size_t ReadSome(void* buffer, std::size_t n) override
    {
        const std::size_t got = CaptureSource::ReadSome(buffer, n);
        m_redirect->Write(static_cast<const unsigned char*>(buffer), static_cast<int>(got));
        return got;
    }
    void ReadExact(void* buffer, std::size_t n) override
    {
        CaptureSource::ReadExact(buffer, n);
        m_redirect->Write(static_cast<const unsigned char*>(buffer), static_cast<int>(n));
    }
    // The ZRLE decoder reads most of a rectangle's bytes this way.
    std::size_t ReadInSection(void* buffer, std::size_t n) override
    {
        const std::size_t got = CaptureSource::ReadInSection(buffer, n);
        if (got > 0)
            m_redirect->Write(static_cast<const unsigned char*>(buffer), static_cast<int>(got));
        return got;
    }

private:
    IAvDataRedirect* m_redirect;
};

class NullSink final : public IScreenSampleSink {
public:
    SinkResult WriteStreamSample(const std::uint8_t*, std::size_t sizeBytes, std::uint64_t, std::uint64_t,
                                 SampleFlags) override
    {
        bytes += sizeBytes;
        ++samples;
        return {};
    }
    SinkResult WriteInputSample(const std::uint8_t*, std::size_t sizeBytes, std::uint64_t) override
    {
        bytes += sizeBytes;
        return {};
    }
    std::uint64_t bytes = 0;
    std::uint64_t samples = 0;
};

// Time stands still unless the writer's clock is moved; nothing sleeps.
class WriterTiming final : public IWriterTiming {
public:
    std::uint32_t TickCountMs() override { return 0; }
    std::uint32_t TimerMs() override { return 0; }
    void SleepMs(std::uint32_t) override {}
};

class BenchClock final : public IEncRefClock {
public:
    std::uint32_t Now() const override { return nowMs; }
    std::uint32_t nowMs = 0;
};

std::vector<Piece> PiecesOf(const RfbSessionInfo& info, const std::vector<std::uint8_t>& stream)
{
    PieceRecorder recorder;
    RefPtr<TeeSource> source(new TeeSource(info, stream.data(), stream.size(), &recorder));
    MemoryFrameDisplay display;
    CAvRenderer reader;
    reader.SetDisplay(&display);
    reader.SetDataRedirect(&recorder);
    reader.SetRefreshInterval(0);
    reader.RunToEnd(CRfbConnParams{}, source.Get());
    recorder.FlushAndReset();
    return std::move(recorder.pieces);
}

int Main(int argc, char** argv)
{
    const char* capturePath = nullptr;
    double captureSeconds = 7.5;  // capture.py: five slides of 1.5 s
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--capture-seconds" && i + 1 < argc) {
            captureSeconds = std::max(0.1, std::atof(argv[++i]));
        } else if (!capturePath && arg[0] != '-') {
            capturePath = argv[i];
        } else {
            capturePath = nullptr;
            break;
        }
    }
    if (!capturePath) {
        std::fprintf(stderr, "usage: screen_stream_writer_bench CAPTURE [--capture-seconds S]\n");
        return 2;
    }
    const CaptureFile capture = LoadCaptureFile(capturePath);
    const RfbSessionInfo& info = capture.info;
    const std::vector<Piece> pieces = PiecesOf(info, capture.stream);
    if (pieces.empty()) {
        std::fprintf(stderr, "screen_stream_writer_bench: the capture holds no screen updates\n");
        return 1;
    }
    const int repeats = static_cast<int>(kHourSeconds / captureSeconds + 0.5);
    const double pieceMs = captureSeconds * 1000 / static_cast<double>(pieces.size());
    std::uint64_t inputBytes = 0;
    for (const Piece& piece : pieces)
        inputBytes += piece.size();
    inputBytes *= static_cast<std::uint64_t>(repeats);

    NullSink sink;
    const auto writeHour = [&] {
        sink = NullSink();
        WriterTiming timing;
        BenchClock clock;
        CVncSampleWriter writer(sink, timing);
        writer.SetClock(&clock);
        writer.SetRate(0xFFFFFFFFu, 1000);  // the throttle is not what is measured
        writer.SetSessionInfo(&info);
        writer.BeginWriting();
        std::uint64_t n = 0;
        for (int r = 0; r < repeats; ++r) {
            for (const Piece& piece : pieces) {
                clock.nowMs = static_cast<std::uint32_t>(static_cast<double>(n++) * pieceMs);
                writer.Write(piece.data(), static_cast<int>(piece.size()));
                writer.Flush();
            }
        }
    };

    // The reference: the same bytes through one zlib stream at the writer's
    // level, flushed where the writer flushes and begun anew where the
    // writer begins a new stream (after its last chunk number).
    std::uint64_t zlibBytes = 0;
    std::vector<std::uint8_t> out(1 << 20);
    const auto deflateHour = [&] {
        z_stream zs{};
        deflateInit(&zs, CVncSampleWriter::kCompressionLevel);
        zlibBytes = 0;
        unsigned chunk = 0;
        for (int r = 0; r < repeats; ++r) {
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (chunk++ > screenstream::kLastChunkSequence) {
                    deflateReset(&zs);
                    chunk = 1;
                }
                zs.next_in = const_cast<Bytef*>(pieces[i].data());
                zs.avail_in = static_cast<uInt>(pieces[i].size());
                do {
                    zs.next_out = out.data();
                    zs.avail_out = static_cast<uInt>(out.size());
                    deflate(&zs, Z_SYNC_FLUSH);
                    zlibBytes += out.size() - zs.avail_out;
                } while (zs.avail_out == 0);
            }
        }
        deflateEnd(&zs);
    };
    const auto [writing, zlib] = ::bench::MedianOfAlternatingRuns(kRounds, writeHour, deflateHour);
    const auto rounds = ::bench::RoundRatioRange(writing, zlib);

    std::printf(
        "one hour: %d repeats of %zu updates, %.1f MB of screen bytes; median of %d alternating runs after a "
        "warm-up\n",
        repeats, pieces.size(), static_cast<double>(inputBytes) / 1e6, kRounds);
    std::printf("writer: %llu samples, %.2f MB written; zlib at the same level and flushes: %.2f MB\n",
                static_cast<unsigned long long>(sink.samples), static_cast<double>(sink.bytes) / 1e6,
                static_cast<double>(zlibBytes) / 1e6);
    ::bench::PrintAgainst("writer", writing, "zlib alone, same level and flushes", zlib);
    std::printf("time ratio writer / zlib: %.2f (rounds %.2f-%.2f)\n",
                zlib.wallSeconds > 0 ? writing.wallSeconds / zlib.wallSeconds : 0.0, rounds.first,
                rounds.second);
    std::printf("size ratio writer / zlib: %.2f\n",
                static_cast<double>(sink.bytes) / static_cast<double>(std::max<std::uint64_t>(zlibBytes, 1)));
    return 0;
}

}  // namespace
}  // namespace morvu::bench

int main(int argc, char** argv)
{
    try {
        return morvu::bench::Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screen_stream_writer_bench: %s\n", e.what());
    }
    return 1;
}

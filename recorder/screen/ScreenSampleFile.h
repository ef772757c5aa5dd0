#pragma once
// A plain file of screen-stream samples, for tools and tests that work
// without the ASF container: the magic "TAMOSS3\0", then per sample a u64 LE
// time in 100 ns, a u32 LE flags word (1 = clean point, 2 = written through
// the input, as keep-alives are) and a u32 LE size, followed by the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "recorder/screen/IScreenSampleSink.h"

namespace morvu {

struct StoredScreenSample {
    std::uint64_t time100ns = 0;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> bytes;
};

constexpr char kScreenSampleFileMagic[8] = {'T', 'A', 'M', 'O', 'S', 'S', '3', '\0'};
constexpr std::uint32_t kStoredCleanPoint = 1;
constexpr std::uint32_t kStoredThroughInput = 2;
// A sample larger than this is not one the writer makes.
constexpr std::size_t kMaxStoredSampleBytes = std::size_t{64} << 20;

// Writes samples to a file as they come; thread-safe like the real writer.
class ScreenSampleFileSink final : public IScreenSampleSink {
public:
    // Throws SystemException when the file cannot be created.
    explicit ScreenSampleFileSink(const std::string& path);
    ~ScreenSampleFileSink();

    SinkResult WriteStreamSample(const std::uint8_t* data, std::size_t sizeBytes, std::uint64_t time100ns,
                                 std::uint64_t duration100ns, SampleFlags flags) override;
    SinkResult WriteInputSample(const std::uint8_t* data, std::size_t sizeBytes,
                                std::uint64_t time100ns) override;

private:
    SinkResult Append(const std::uint8_t* data, std::size_t sizeBytes, std::uint64_t time100ns,
                      std::uint32_t flags);

    std::FILE* m_file;
    std::mutex m_lock;
};

// Reads every sample of such a file; throws InternalErrException (11000) for
// a file that is not one, is cut short or holds an oversized sample.
std::vector<StoredScreenSample> ReadScreenSampleFile(const std::string& path);
// The same over bytes in memory.
std::vector<StoredScreenSample> ParseScreenSampleFile(const std::uint8_t* data, std::size_t sizeBytes);

}  // namespace morvu

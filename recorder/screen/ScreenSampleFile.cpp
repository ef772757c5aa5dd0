/*
 * Stores screen samples in a flat file and reads them back. Both sink methods go through Append,
 * which writes a fixed header and then the bytes as one record under the lock. Reading loads the
 * whole file into memory, and ParseScreenSampleFile walks it record by record, checking each
 * length before using it. Writer and parser must agree on the header layout and the size limit.
 */
#include "recorder/screen/ScreenSampleFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "recorder/EncException.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

// 8 bytes of time, 4 of flags and 4 of size.
constexpr std::size_t kRecordHeaderBytes = 16;

}  // namespace

ScreenSampleFileSink::ScreenSampleFileSink(const std::string& path) : m_file(std::fopen(path.c_str(), "wb"))
{
    if (!m_file || std::fwrite(kScreenSampleFileMagic, 1, sizeof kScreenSampleFileMagic, m_file) !=
                       sizeof kScreenSampleFileMagic) {
        // The destructor does not run when a constructor throws, so the file has to be closed
        // here.
        if (m_file)
            std::fclose(m_file);
        throw SystemException("Cannot create the sample file " + path);
    }
}

ScreenSampleFileSink::~ScreenSampleFileSink()
{
    std::fclose(m_file);
}

// The duration is dropped, as the record has no field for it.
SinkResult ScreenSampleFileSink::WriteStreamSample(const std::uint8_t* data, std::size_t sizeBytes,
                                                   std::uint64_t time100ns, std::uint64_t, SampleFlags flags)
{
    return Append(data, sizeBytes, time100ns, flags == SampleFlags::CleanPoint ? kStoredCleanPoint : 0);
}

SinkResult ScreenSampleFileSink::WriteInputSample(const std::uint8_t* data, std::size_t sizeBytes,
                                                  std::uint64_t time100ns)
{
    return Append(data, sizeBytes, time100ns, kStoredThroughInput);
}

SinkResult ScreenSampleFileSink::Append(const std::uint8_t* data, std::size_t sizeBytes,
                                        std::uint64_t time100ns, std::uint32_t flags)
{
    // The parser refuses anything above the same limit, so such a sample is turned away before any
    // byte is written.
    if (sizeBytes > kMaxStoredSampleBytes)
        return {SinkStatus::AllocationFailed, 0};
    std::uint8_t header[kRecordHeaderBytes];
    // The time is split into two words, low one first: 500 seconds is 5,000,000,000 units, stored
    // as 705,032,704 and 1.
    screenstream::PutU32(header, static_cast<std::uint32_t>(time100ns));
    screenstream::PutU32(header + 4, static_cast<std::uint32_t>(time100ns >> 32));
    screenstream::PutU32(header + 8, flags);
    screenstream::PutU32(header + 12, static_cast<std::uint32_t>(sizeBytes));
    // Held across header, bytes and flush, because samples may come from several threads and their
    // records must not interleave. The flush hands each record to the system at once instead of
    // leaving it in the stdio buffer.
    std::lock_guard hold(m_lock);
    if (std::fwrite(header, 1, sizeof header, m_file) != sizeof header ||
        std::fwrite(data, 1, sizeBytes, m_file) != sizeBytes || std::fflush(m_file) != 0) {
        return {SinkStatus::WriteFailed, 0};
    }
    return {};
}

std::vector<StoredScreenSample> ParseScreenSampleFile(const std::uint8_t* data, std::size_t sizeBytes)
{
    if (sizeBytes < sizeof kScreenSampleFileMagic ||
        std::memcmp(data, kScreenSampleFileMagic, sizeof kScreenSampleFileMagic) != 0)
        throw InternalErrException("Not a file of screen-stream samples");
    std::vector<StoredScreenSample> samples;
    std::size_t at = sizeof kScreenSampleFileMagic;
    while (at < sizeBytes) {
        // Comparing the remaining bytes avoids overflow, since `at` never passes sizeBytes. With
        // one 5-byte sample the file has 29 bytes: `at` goes from 8 to 24 to 29, and the loop
        // ends.
        if (sizeBytes - at < kRecordHeaderBytes)
            throw InternalErrException("Sample file cut short in a sample header");
        const std::uint8_t* p = data + at;
        StoredScreenSample sample;
        sample.time100ns = std::uint64_t{screenstream::GetU32(p)} | std::uint64_t{screenstream::GetU32(p + 4)}
                                                                        << 32;
        sample.flags = screenstream::GetU32(p + 8);
        const std::uint32_t size = screenstream::GetU32(p + 12);
        at += kRecordHeaderBytes;
        if (size > kMaxStoredSampleBytes)
            throw InternalErrException("Sample of " + std::to_string(size) + " bytes in the sample file");
        // A size of 0 passes and gives a sample with no bytes.
        if (sizeBytes - at < size)
            throw InternalErrException("Sample file cut short in a sample");
        sample.bytes.assign(data + at, data + at + size);
        at += size;
        samples.push_back(std::move(sample));
    }
    return samples;
}

std::vector<StoredScreenSample> ReadScreenSampleFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw InternalErrException("Cannot open " + path);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // An empty file arrives with size 0 and is rejected by the length check before its data
    // pointer is read.
    return ParseScreenSampleFile(bytes.data(), bytes.size());
}

}  // namespace morvu

/*
 * Replays a captured server stream from memory through the data source interface that a live
 * connection offers. LoadCaptureFile splits a file into session details and stream; CaptureSource
 * then moves m_offset forward through that stream. Plain reads take bytes directly, while between
 * SetCompress and ClearCompress they go through m_inflate, which draws its input from the same
 * offset through the raw read methods.
 */
#include "CaptureSource.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "remote/rfb/CAvException.h"
#include "remote/stream/RfbWire.h"
#include "remote/stream/CopyBytes.h"

namespace morvu::bench {
namespace {

// Width at 0, height at 2, pixel format at 4, name length at 20; the name itself starts at 24.
constexpr std::size_t kServerInitBytes = 24;
constexpr std::size_t kPixelFormatOffset = 4;
constexpr std::size_t kNameLengthOffset = 20;

}  // namespace

CaptureFile LoadCaptureFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kServerInitBytes)
        throw std::runtime_error(path + " is not a capture");
    CaptureFile capture;
    RfbSessionInfo& info = capture.info;
    info.width = rfbwire::ReadU16(bytes.data());
    info.height = rfbwire::ReadU16(bytes.data() + 2);
    info.pixelFormat = PixelFormat::FromWire(bytes.data() + kPixelFormatOffset);
    const std::uint32_t nameBytes = rfbwire::ReadU32(bytes.data() + kNameLengthOffset);
    // Subtracts from the size already checked instead of adding to the name length, which could
    // overflow. With 30 bytes and a name of 10, 6 < 10 throws.
    if (bytes.size() - kServerInitBytes < nameBytes)
        throw std::runtime_error(path + " is not a capture: it ends inside the desktop name");
    capture.stream.assign(bytes.begin() + static_cast<std::ptrdiff_t>(kServerInitBytes + nameBytes),
                          bytes.end());
    return capture;
}

// Keeps the pointer without copying, so the caller's bytes must outlive the source.
CaptureSource::CaptureSource(const RfbSessionInfo& info, const std::uint8_t* data, std::size_t size)
    : m_info(info), m_data(data), m_size(size), m_inflate(*this)
{}

CaptureSource::~CaptureSource() = default;

std::size_t CaptureSource::ReadRaw(void* buffer, std::size_t n, ReadMode mode)
{
    // With 10 bytes left and 16 asked for, Some returns 10, while Exact throws and leaves the
    // offset where it was. At the end both throw, even for n = 0.
    const std::size_t left = m_size - m_offset;
    if (left == 0 || (mode == ReadMode::Exact && left < n))
        throw DataSourceTerminated{};
    const std::size_t k = std::min(n, left);
    // Copied as the connection's receive buffer copies.
    CopyBytes(buffer, m_data + m_offset, k);
    m_offset += k;
    return k;
}

// The capture is held in memory as a socket's receive buffer holds what came in.
const std::uint8_t* CaptureSource::ReadRawInPlace(std::size_t n, std::size_t* got, std::uint8_t*)
{
    const std::size_t left = m_size - m_offset;
    if (left == 0)
        throw DataSourceTerminated{};
    // Hands out a pointer into the capture itself, so nothing is copied and the scratch buffer
    // stays unused.
    const std::uint8_t* at = m_data + m_offset;
    *got = std::min(n, left);
    m_offset += *got;
    return at;
}

std::size_t CaptureSource::ReadSome(void* buffer, std::size_t n)
{
    return m_compressed ? m_inflate.Read(buffer, n, ReadMode::Some) : ReadRaw(buffer, n, ReadMode::Some);
}

std::size_t CaptureSource::ReadInSection(void* buffer, std::size_t n)
{
    // Returns 0 outside a section, where ReadSome would go on with raw bytes.
    return m_compressed ? m_inflate.Read(buffer, n, ReadMode::Some) : 0;
}

void CaptureSource::ReadExact(void* buffer, std::size_t n)
{
    if (m_compressed)
        m_inflate.Read(buffer, n, ReadMode::Exact);
    else
        ReadRaw(buffer, n, ReadMode::Exact);
}

void CaptureSource::SetCompress(bool on, std::uint32_t n)
{
    if (m_compressed)
        throw InternalErrException("Invalid setCompress operation");
    // Checked before any state changes, so a section reaching past the capture is neither entered
    // nor listed.
    if (n > m_size - m_offset)
        throw DataSourceTerminated{};
    m_compressed = on;
    m_inflate.SetRemaining(n);
    if (m_keepSections)
        m_sections.push_back({m_offset, n});
}

void CaptureSource::ClearCompress()
{
    if (!m_compressed)
        return;
    m_compressed = false;
    m_inflate.Drain();
}

}  // namespace morvu::bench

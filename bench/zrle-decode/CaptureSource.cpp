#include "CaptureSource.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "remote/rfb/CAvException.h"

namespace morvu::bench {
namespace {

constexpr std::size_t kInflateStepBytes = 65536;
constexpr std::size_t kSmallReadBytes = 8;

}  // namespace

CaptureSource::CaptureSource(const RfbSessionInfo& info, const std::uint8_t* data, std::size_t size)
    : m_info(info), m_data(data), m_size(size), m_zlib(new z_stream_s{}), m_out(kInflateStepBytes)
{
    if (inflateInit(m_zlib.get()) != Z_OK)
        throw InternalErrException("ZlibInStream: inflateInit failed");
}

CaptureSource::~CaptureSource()
{
    inflateEnd(m_zlib.get());
}

std::size_t CaptureSource::ReadSome(void* buffer, std::size_t n)
{
    if (m_compressed) {
        if (m_outBegin == m_outEnd)
            Refill();
        const std::size_t k = std::min(n, m_outEnd - m_outBegin);
        std::memcpy(buffer, m_out.data() + m_outBegin, k);
        m_outBegin += k;
        return k;
    }
    const std::size_t k = std::min(n, m_size - m_offset);
    if (k == 0)
        throw DataSourceTerminated{};
    std::memcpy(buffer, m_data + m_offset, k);
    m_offset += k;
    return k;
}

void CaptureSource::ReadExact(void* buffer, std::size_t n)
{
    if (!m_compressed) {
        if (m_size - m_offset < n)
            throw DataSourceTerminated{};
        std::memcpy(buffer, m_data + m_offset, n);
        m_offset += n;
        return;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Most reads are a byte or a pixel: copied here, not through a library
    // call (which costs more than the copy in some C runtimes).
    if (n <= kSmallReadBytes && m_outEnd - m_outBegin >= n) {
        const std::uint8_t* from = m_out.data() + m_outBegin;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = from[i];
        m_outBegin += n;
        return;
    }
    while (n > 0) {
        if (m_outBegin == m_outEnd)
            Refill();
        const std::size_t k = std::min(n, m_outEnd - m_outBegin);
        std::memcpy(out, m_out.data() + m_outBegin, k);
        m_outBegin += k;
        out += k;
        n -= k;
    }
}

void CaptureSource::Refill()
{
    z_stream_s& zs = *m_zlib;
    zs.next_in = const_cast<std::uint8_t*>(m_data + m_offset);
    zs.avail_in = m_remaining;
    zs.next_out = m_out.data();
    zs.avail_out = static_cast<uInt>(m_out.size());
    const int result = inflate(&zs, Z_SYNC_FLUSH);
    const std::size_t consumed = m_remaining - zs.avail_in;
    m_offset += consumed;
    m_remaining -= static_cast<std::uint32_t>(consumed);
    m_outBegin = 0;
    m_outEnd = m_out.size() - zs.avail_out;
    if ((result != Z_OK && result != Z_BUF_ERROR) || m_outEnd == 0)
        throw InternalErrException("ZlibInStream: inflate failed:");
}

void CaptureSource::SetCompress(bool on, std::uint32_t n)
{
    if (m_compressed)
        throw InternalErrException("Invalid setCompress operation");
    if (n > m_size - m_offset)
        throw DataSourceTerminated{};
    m_compressed = on;
    m_remaining = n;
    m_outBegin = m_outEnd = 0;
    m_sections.push_back({m_offset, n});
}

void CaptureSource::ClearCompress()
{
    // Leftovers of the section are inflated (the stream's dictionary needs
    // them) and dropped.
    while (m_remaining > 0) {
        try {
            Refill();
        } catch (const InternalErrException&) {
            m_offset += m_remaining;
            m_remaining = 0;
        }
    }
    m_outBegin = m_outEnd = 0;
    m_compressed = false;
}

}  // namespace morvu::bench

#include "remote/stream/ZlibInStream.h"

#include <algorithm>

#include <zlib.h>

#include "remote/rfb/CAvException.h"
#include "remote/stream/CopyBytes.h"

namespace morvu {

ZlibInStream::ZlibInStream(IRawByteReader& source)
    : m_source(source), m_input(new std::uint8_t[kInputBufferBytes]), m_stream(new z_stream_s{})
{
    if (inflateInit(m_stream.get()) != Z_OK)
        throw InternalErrException("ZlibInStream: inflateInit failed");
    // The stream lasts as long as the connection and never reaches the
    // trailer that would check its checksum: computing it is wasted work.
    inflateValidate(m_stream.get(), 0);
}

ZlibInStream::~ZlibInStream()
{
    inflateEnd(m_stream.get());
}

bool ZlibInStream::HasBufferedInput() const
{
    return m_stream->avail_in != 0;
}

void ZlibInStream::Refill()
{
    z_stream_s& zs = *m_stream;
    const std::size_t want = std::min<std::size_t>(m_remaining, kInputBufferBytes);
    std::size_t got = 0;
    const std::uint8_t* at = m_source.ReadRawInPlace(want, &got, m_input.get());
    if (got == 0 || got > want)
        throw InternalErrException("Failed to read data from socket");
    // The input stays where the source keeps it: nothing reads from the
    // source again before inflate has taken all of it.
    zs.next_in = const_cast<std::uint8_t*>(at);
    zs.avail_in = static_cast<uInt>(got);
    m_remaining -= static_cast<std::uint32_t>(got);
}

void ZlibInStream::Drain()
{
    m_outputBegin = m_outputEnd = 0;
    z_stream_s& zs = *m_stream;
    std::uint8_t scratch[4096];
    while (m_remaining > 0 || zs.avail_in != 0) {
        if (zs.avail_in == 0)
            Refill();
        zs.next_out = scratch;
        zs.avail_out = sizeof scratch;
        const uInt inBefore = zs.avail_in;
        if (inflate(&zs, Z_SYNC_FLUSH) != Z_OK || (zs.avail_in == inBefore && zs.avail_out == sizeof scratch))
            throw InternalErrException("ZlibInStream: inflate failed:");
    }
}

std::size_t ZlibInStream::InflateStep(std::uint8_t* out, std::size_t room)
{
    z_stream_s& zs = *m_stream;
    // zlib counts in 32-bit units; a larger request is served in steps.
    const uInt step = static_cast<uInt>(std::min<std::size_t>(room, 0x40000000u));
    zs.next_out = out;
    zs.avail_out = step;
    if (zs.avail_in == 0 && m_remaining > 0)
        Refill();
    if (inflate(&zs, Z_SYNC_FLUSH) != Z_OK)
        throw InternalErrException("ZlibInStream: inflate failed:");
    return step - zs.avail_out;
}

std::size_t ZlibInStream::Read(void* buffer, std::size_t n, ReadMode mode)
{
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    std::size_t produced = 0;
    for (;;) {
        if (m_outputBegin < m_outputEnd) {
            const std::size_t take = std::min(n - produced, m_outputEnd - m_outputBegin);
            const std::uint8_t* from = m_output.get() + m_outputBegin;
            CopyBytes(out + produced, from, take);
            m_outputBegin += take;
            produced += take;
        } else if (n - produced >= kOutputBufferBytes) {
            produced += InflateStep(out + produced, n - produced);
        } else {
            // Made on the first small read: a reader that reads ahead in
            // large steps (the ZRLE decoder) never needs it.
            if (!m_output)
                m_output.reset(new std::uint8_t[kOutputBufferBytes]);
            m_outputBegin = 0;
            m_outputEnd = InflateStep(m_output.get(), kOutputBufferBytes);
            if (m_outputEnd > 0 || mode == ReadMode::Exact)
                continue;  // hand out what this step made
        }
        if (mode != ReadMode::Exact || produced == n)
            return produced;
    }
}

}  // namespace morvu

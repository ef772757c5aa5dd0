#include "remote/stream/ZlibOutStream.h"

#include <zlib.h>

#include "remote/rfb/CAvException.h"

namespace morvu {

ZlibOutStream::ZlibOutStream(int level) : m_stream(std::make_unique<z_stream_s>())
{
    *m_stream = {};
    if (deflateInit(m_stream.get(), level) != Z_OK)
        throw InternalErrException("Failed to start the compressor");
}

ZlibOutStream::~ZlibOutStream()
{
    deflateEnd(m_stream.get());
}

void ZlibOutStream::Compress(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out)
{
    // zlib counts in uInt; a ZRLE rectangle's tiles stay far below that.
    m_stream->next_in = const_cast<Bytef*>(data);
    m_stream->avail_in = static_cast<uInt>(n);
    for (;;) {
        const std::size_t room = deflateBound(m_stream.get(), m_stream->avail_in) + 64;
        const std::size_t start = out.size();
        out.resize(start + room);
        m_stream->next_out = out.data() + start;
        m_stream->avail_out = static_cast<uInt>(room);
        const int result = deflate(m_stream.get(), Z_SYNC_FLUSH);
        out.resize(start + room - m_stream->avail_out);
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw InternalErrException("Failed to compress screen data");
        // A sync flush is complete when zlib left output room unused.
        if (m_stream->avail_in == 0 && m_stream->avail_out != 0)
            return;
    }
}

}  // namespace morvu

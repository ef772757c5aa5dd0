#include "board/stream/DeflateOStream.h"

DeflateOStream::DeflateOStream(std::ostream& target, int level, int strategy, int windowBits, int memLevel,
                               size_t bufferSizeBytes)
    : std::ostream(nullptr), m_buffer(target, level, strategy, windowBits, memLevel, bufferSizeBytes)
{
    std::ostream::rdbuf(&m_buffer);
    // A compressor that could not be set up would swallow every byte.
    if (m_buffer.Failed())
        setstate(std::ios::badbit);
}

std::streamsize DeflateOStream::Finish()
{
    flush();
    const std::streamsize written = m_buffer.Finish();
    if (m_buffer.Failed())
        setstate(std::ios::badbit);
    return written;
}

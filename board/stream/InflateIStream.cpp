/*
 * Attaches the decompressing buffer in the constructor body, because the std::istream base is
 * constructed before that member.
 */
#include "board/stream/InflateIStream.h"

InflateIStream::InflateIStream(std::istream& source, int windowBits, size_t readBufferSizeBytes,
                               size_t inputBufferSizeBytes)
    : std::istream(nullptr), m_buffer(source, windowBits, readBufferSizeBytes, inputBufferSizeBytes)
{
    std::istream::rdbuf(&m_buffer);
}

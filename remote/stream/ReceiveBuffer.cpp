/*
 * Hands out held bytes from the front of the buffer and checks the counts that a receive reports.
 */
#include "remote/stream/ReceiveBuffer.h"

#include <algorithm>

#include "remote/rfb/CAvException.h"
#include "remote/stream/CopyBytes.h"

namespace morvu {

ReceiveBuffer::ReceiveBuffer() : m_bytes(new std::uint8_t[kBufferBytes]) {}

std::size_t ReceiveBuffer::Take(std::uint8_t* out, std::size_t n)
{
    const std::size_t take = std::min(n, m_end - m_begin);
    CopyBytes(out, m_bytes.get() + m_begin, take);
    m_begin += take;
    if (m_begin == m_end)
        m_begin = m_end = 0;
    return take;
}

std::size_t ReceiveBuffer::Checked(std::size_t received, std::size_t room)
{
    // A larger count would put m_end past the buffer, and later reads would run beyond it.
    if (received > room)
        throw InternalErrException("ReceiveBuffer: received more than asked for");
    return received;
}

}  // namespace morvu

#include "remote/stream/ReceiveBuffer.h"

#include <algorithm>
#include <cstring>

#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

constexpr std::size_t kSmallReadBytes = 16;

}  // namespace

ReceiveBuffer::ReceiveBuffer() : m_bytes(new std::uint8_t[kBufferBytes]) {}

std::size_t ReceiveBuffer::Take(std::uint8_t* out, std::size_t n)
{
    const std::size_t take = std::min(n, m_end - m_begin);
    // Most reads are a message or rectangle header: copied by hand, not
    // through a call into the C runtime that costs more than the copy.
    if (take <= kSmallReadBytes) {
        for (std::size_t i = 0; i < take; ++i)
            out[i] = m_bytes[m_begin + i];
    } else {
        std::memcpy(out, m_bytes.get() + m_begin, take);
    }
    m_begin += take;
    if (m_begin == m_end)
        m_begin = m_end = 0;
    return take;
}

std::size_t ReceiveBuffer::Checked(std::size_t received, std::size_t room)
{
    if (received > room)
        throw InternalErrException("ReceiveBuffer: received more than asked for");
    return received;
}

}  // namespace morvu

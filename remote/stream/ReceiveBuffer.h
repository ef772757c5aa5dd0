#pragma once
// Serves the reads of a byte stream from memory and takes from the source in
// large pieces: the update reader asks for a byte, a rectangle header or a
// length at a time, and every receive from a socket is a system call (under
// Wine also a round trip to the wine server). The source is asked only when
// nothing is left here, so a reader never waits for bytes already received;
// a read of at least a whole buffer with nothing held goes straight into the
// reader's memory. Holds at most kBufferBytes. Used by one thread at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "remote/stream/IRawByteReader.h"

namespace morvu {

class ReceiveBuffer {
public:
    static constexpr std::size_t kBufferBytes = 0x10000;

    ReceiveBuffer();
    ReceiveBuffer(const ReceiveBuffer&) = delete;
    ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

    std::size_t Held() const { return m_end - m_begin; }
    // Drops what is held, for a new connection.
    void Clear() { m_begin = m_end = 0; }

    // ReadRaw's contract over `receive(void* to, std::size_t room)`, which
    // returns 0..room bytes (0: nothing came in its wait, ask again) or
    // throws; its failure leaves nothing held. Some returns what is held, or
    // what one receive brought when nothing was.
    template <class Receive>
    std::size_t Read(void* buffer, std::size_t n, ReadMode mode, Receive&& receive)
    {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::size_t got = Take(out, n);
        while (mode == ReadMode::Exact ? got < n : got == 0 && n > 0) {
            const std::size_t room = n - got;
            if (room >= kBufferBytes) {
                got += Checked(receive(out + got, room), room);
            } else {
                m_end = Checked(receive(m_bytes.get(), kBufferBytes), kBufferBytes);
                got += Take(out + got, room);
            }
        }
        return got;
    }

    // ReadRawInPlace's contract over the same `receive`: 1 to n (n > 0) held
    // bytes where they lie, after one receive when none were held; they stay
    // there until the next read here, the only one that receives again.
    template <class Receive>
    const std::uint8_t* ReadInPlace(std::size_t n, std::size_t* got, Receive&& receive)
    {
        while (m_begin == m_end) {
            m_begin = 0;
            m_end = Checked(receive(m_bytes.get(), kBufferBytes), kBufferBytes);
        }
        const std::size_t take = std::min(n, m_end - m_begin);
        const std::uint8_t* at = m_bytes.get() + m_begin;
        m_begin += take;
        *got = take;
        return at;
    }

private:
    // Hands out up to n held bytes.
    std::size_t Take(std::uint8_t* out, std::size_t n);
    static std::size_t Checked(std::size_t received, std::size_t room);

    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_begin = 0;  // held: [begin, end)
    std::size_t m_end = 0;
};

}  // namespace morvu

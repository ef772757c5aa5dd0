/*
 * Feeds an update reader from a prepared script and records how the reader used its source. A test
 * chains the calls of Bytes into messages and passes them to UpdateScriptSource, where ReadSome,
 * ReadExact and ReadInSection all advance one offset. SetCompress and ClearCompress only switch a
 * flag and log the lengths; nothing is inflated, so the script holds section contents in plain
 * form. Afterwards the test inspects the offset, the lengths, the recover count and the written
 * messages. Only the list of written messages is guarded by the lock.
 */
#pragma once
// A data source that serves a prepared byte script and keeps what the reader
// writes. Compressed sections are served as they stand, as a recorded stream
// (whose compressed sections are already inflated) serves them. Reading past
// the end behaves as a closed source.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "remote/rfb/CAvException.h"
#include "remote/rfb/IAvDataSource.h"

namespace morvu::test {

class Bytes {
public:
    // Keeps the low 8 bits of v. u16 relies on that: for 0x1234 it passes 0x12 and then 0x1234,
    // which is stored as 34.
    Bytes& u8(unsigned v)
    {
        m_bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v >> 8).u8(v); }
    Bytes& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Bytes& raw(std::initializer_list<unsigned> values)
    {
        for (unsigned v : values)
            u8(v);
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }
    Bytes& repeat(unsigned value, std::size_t count)
    {
        m_bytes.insert(m_bytes.end(), count, static_cast<std::uint8_t>(value));
        return *this;
    }
    // FramebufferUpdate header and one rectangle header.
    Bytes& update(unsigned rectangles) { return u8(0).u8(0).u16(rectangles); }
    Bytes& rect(unsigned x, unsigned y, unsigned w, unsigned h, std::int32_t encoding)
    {
        // The encoding is signed but goes out as its two's complement bits, high byte first: -223
        // becomes FF FF FF 21. With the four 16-bit fields the header is 12 bytes long.
        return u16(x).u16(y).u16(w).u16(h).u32(static_cast<std::uint32_t>(encoding));
    }
    const std::vector<std::uint8_t>& data() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

class UpdateScriptSource : public IAvDataSource {
public:
    // The script is copied, so a temporary Bytes may be passed and a later change to it has no
    // effect here.
    UpdateScriptSource(int width, int height, const PixelFormat& pf, const Bytes& script)
        : m_script(script.data())
    {
        m_info.width = static_cast<std::uint16_t>(width);
        m_info.height = static_cast<std::uint16_t>(height);
        m_info.pixelFormat = pf;
    }

    void Close() override {}
    const RfbSessionInfo* GetSessionInfo() override { return &m_info; }
    bool IsSilent() override { return m_silent; }
    std::size_t ReadSome(void* buffer, std::size_t n) override
    {
        // Hands out what is left when n is larger; with 5 bytes left, a request for 8 returns 5
        // and the next one throws.
        const std::size_t k = std::min(n, m_script.size() - m_offset);
        if (k == 0)
            throw DataSourceTerminated{};
        std::memcpy(buffer, m_script.data() + m_offset, k);
        m_offset += k;
        return k;
    }
    void ReadExact(void* buffer, std::size_t n) override
    {
        if (m_script.size() - m_offset < n) {
            // Moves to the end before throwing, so the remainder is dropped, no later read can
            // pick it up, and Offset equals the script's size.
            m_offset = m_script.size();
            throw DataSourceTerminated{};
        }
        std::memcpy(buffer, m_script.data() + m_offset, n);
        m_offset += n;
    }
    std::size_t Write(const void* data, std::size_t n) override
    {
        std::lock_guard lock(m_lock);
        // Tested before anything is stored, so a failed write leaves no entry in m_written.
        if (m_writeFails)
            throw ConnBrokenException("send failed");
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // One entry per call, which lets a test check how the output was split into messages and
        // not just its bytes.
        m_written.emplace_back(bytes, bytes + n);
        return n;
    }
    // Inside a compressed section, hands the script's bytes out ahead in
    // steps of at most SetReadAheadStep bytes (the rest of the script counts
    // as the section), as a connection's inflate stream does; none at step 0.
    std::size_t ReadInSection(void* buffer, std::size_t n) override
    {
        if (!m_compressed)
            return 0;
        // The smallest of three limits wins: with n = 100, a step of 16 and 10 bytes left, 10 are
        // handed out. This never throws; at the end of the script it returns 0.
        const std::size_t k = std::min({n, m_readAheadStep, m_script.size() - m_offset});
        std::memcpy(buffer, m_script.data() + m_offset, k);
        m_offset += k;
        return k;
    }
    void SetReadAheadStep(std::size_t bytes) { m_readAheadStep = bytes; }
    void SetCompress(bool on, std::uint32_t n) override
    {
        // A section must be closed before another is opened. The check comes first, so a refused
        // call changes neither the flag nor the list of lengths.
        if (on && m_compressed)
            throw InternalErrException("Invalid setCompress operation");
        m_compressed = on;
        // The length is only recorded and does not limit reads; calls that switch compression off
        // are listed too.
        m_compressedLengths.push_back(n);
    }
    // Skips nothing: whatever the reader left of the section is still next in the script, and
    // Offset shows where it stopped.
    void ClearCompress() override { m_compressed = false; }
    void Recover() override { ++m_recovers; }
    void SetBandwidth(std::uint32_t) override {}
    void WaitBandwidth() override {}

    std::vector<std::vector<std::uint8_t>> Written()
    {
        // The copy is made under the lock, so a test can look at the messages while another thread
        // goes on writing.
        std::lock_guard lock(m_lock);
        return m_written;
    }
    std::size_t Offset() const { return m_offset; }
    bool Compressed() const { return m_compressed; }
    const std::vector<std::uint32_t>& CompressedLengths() const { return m_compressedLengths; }
    int Recovers() const { return m_recovers; }
    void SetSilent(bool silent) { m_silent = silent; }
    void SetWriteFails(bool fails) { m_writeFails = fails; }

private:
    RfbSessionInfo m_info;
    std::vector<std::uint8_t> m_script;
    std::size_t m_offset = 0;
    bool m_silent = false;
    bool m_writeFails = false;
    bool m_compressed = false;
    std::size_t m_readAheadStep = 0;
    std::vector<std::uint32_t> m_compressedLengths;
    int m_recovers = 0;
    std::mutex m_lock;
    std::vector<std::vector<std::uint8_t>> m_written;
};

}  // namespace morvu::test

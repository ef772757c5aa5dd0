/*
 * Lets client code run against a fixed list of bytes instead of a connection. A test composes the
 * bytes with the chained calls of Bytes, hands them to ScriptedSource, runs the client on it and
 * compares Written and Unread with what the exchange should have left. ReadSome and ReadExact
 * share one position in the input and one broken flag, and both report a shortage through Fail.
 * The compression, recovery and bandwidth calls do nothing, so the script is read exactly as
 * given.
 */
#pragma once
// An in-memory byte source that plays what a server would send and keeps
// what the client writes. Reading past the script behaves like a connection
// whose peer closed: the first failure is ConnBrokenException, later ones
// DataSourceTerminated.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "remote/rfb/CAvException.h"
#include "remote/rfb/IAvDataSource.h"

namespace morvu::test {

class ScriptedSource : public IAvDataSource {
public:
    explicit ScriptedSource(std::vector<std::uint8_t> serverBytes) : m_input(std::move(serverBytes)) {}

    const std::vector<std::uint8_t>& Written() const { return m_written; }
    std::size_t Unread() const { return m_input.size() - m_position; }

    // Unread bytes stay readable after this; it only makes the first failing read throw
    // DataSourceTerminated instead of ConnBrokenException.
    void Close() override { m_broken = true; }
    const RfbSessionInfo* GetSessionInfo() override { return &m_info; }

    std::size_t ReadSome(void* buffer, std::size_t n) override
    {
        if (n == 0)
            return 0;
        if (Unread() == 0)
            Fail();
        const std::size_t got = std::min(n, Unread());
        Take(buffer, got);
        return got;
    }

    void ReadExact(void* buffer, std::size_t n) override
    {
        if (n > Unread()) {
            // A short read uses up the rest: with 3 bytes left, a request for 4 copies nothing,
            // drops all 3 and fails, so Unread is 0 afterwards.
            m_position = m_input.size();
            Fail();
        }
        Take(buffer, n);
    }

    std::size_t Write(const void* data, std::size_t n) override
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_written.insert(m_written.end(), p, p + n);
        return n;
    }

    void SetCompress(bool, std::uint32_t) override {}
    void ClearCompress() override {}
    void Recover() override {}
    void SetBandwidth(std::uint32_t) override {}
    void WaitBandwidth() override {}

private:
    [[noreturn]] void Fail()
    {
        if (m_broken)
            throw DataSourceTerminated();
        m_broken = true;
        throw ConnBrokenException("connection closed by the server");
    }

    void Take(void* buffer, std::size_t n)
    {
        // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
        if (n)
            std::memcpy(buffer, m_input.data() + m_position, n);
        m_position += n;
    }

    std::vector<std::uint8_t> m_input;
    std::size_t m_position = 0;
    std::vector<std::uint8_t> m_written;
    RfbSessionInfo m_info;
    bool m_broken = false;
};

// Builds byte strings of the protocol in the order they are written.
class Bytes {
public:
    Bytes& Text(const std::string& s)
    {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& U8(std::uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    Bytes& U16(std::uint16_t v)
    {
        // High byte first, the network order of the protocol: 0x1234 becomes 12 34, and U32 builds
        // on this to turn 0x01020304 into 01 02 03 04.
        return U8(static_cast<std::uint8_t>(v >> 8)).U8(static_cast<std::uint8_t>(v));
    }
    Bytes& U32(std::uint32_t v)
    {
        return U16(static_cast<std::uint16_t>(v >> 16)).U16(static_cast<std::uint16_t>(v));
    }
    Bytes& Raw(const std::vector<std::uint8_t>& b)
    {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    Bytes& Hex(const std::string& hex)
    {
        // Takes two digits at a time, so "0aff" gives 0A FF; an odd last digit is ignored.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            m_bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        return *this;
    }
    // ServerInit: 32 bpp, depth 24, little-endian true colour, maxima 255, shifts 16/8/0.
    Bytes& ServerInit(std::uint16_t width, std::uint16_t height, const std::string& name)
    {
        U16(width).U16(height);
        // The pixel format fills 16 bytes: four single bytes, three 16-bit maxima, three shifts
        // and three bytes of padding.
        U8(32).U8(24).U8(0).U8(1).U16(255).U16(255).U16(255).U8(16).U8(8).U8(0).U8(0).U8(0).U8(0);
        return U32(static_cast<std::uint32_t>(name.size())).Text(name);
    }

    const std::vector<std::uint8_t>& Get() const { return m_bytes; }
    operator std::vector<std::uint8_t>() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace morvu::test

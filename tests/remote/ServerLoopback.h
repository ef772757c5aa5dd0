/*
 * Runs both ends of a screen update from memory. MemoryLink gives the server its viewer bytes and
 * collects the output, which a test then passes to InflatingSource for the client to read.
 * InflatingSource sends each read either through ZlibInStream or straight to ReadRaw, depending on
 * m_compressed, and ZlibInStream fetches its compressed input through the same ReadRaw, so both
 * share one position. SetCompress must therefore follow the reading of the section's length, and
 * ClearCompress must precede the next uncompressed field.
 */
#pragma once
// The screen server's session and our own client in one process, without a
// socket: the server reads scripted viewer bytes and writes into memory, and
// a client-side source inflates what it wrote exactly as the live
// connection does, so the update reader decodes the server's real output.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "remote/rfb/CAvException.h"
#include "remote/rfb/IAvDataSource.h"
#include "remote/server/IRfbServerLink.h"
#include "remote/stream/ZlibInStream.h"

namespace morvu::test {

class MemoryLink : public IRfbServerLink {
public:
    explicit MemoryLink(std::vector<std::uint8_t> clientBytes = {}) : m_input(std::move(clientBytes)) {}

    void Feed(const std::vector<std::uint8_t>& more)
    {
        // Appending leaves m_position valid, so a test can add viewer messages between steps of
        // the server; bytes still unread are served first.
        m_input.insert(m_input.end(), more.begin(), more.end());
    }
    // A mutable reference, so the caller can empty the output between updates and look at each one
    // alone.
    std::vector<std::uint8_t>& Written() { return m_output; }
    std::size_t Unread() const { return m_input.size() - m_position; }

    void ReadExact(void* buffer, std::size_t n) override
    {
        // Checked before copying, so a failed read consumes nothing: with 3 bytes left, asking for
        // 4 throws and Unread stays 3.
        if (n > Unread())
            throw ConnBrokenException("the viewer closed the connection");
        if (n)
            std::memcpy(buffer, m_input.data() + m_position, n);
        m_position += n;
    }
    void WriteAll(const void* data, std::size_t n) override
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_output.insert(m_output.end(), p, p + n);
    }

private:
    std::vector<std::uint8_t> m_input;
    std::size_t m_position = 0;
    std::vector<std::uint8_t> m_output;
};

class InflatingSource : public IAvDataSource, private IRawByteReader {
public:
    InflatingSource(std::vector<std::uint8_t> serverBytes, int width, int height, const PixelFormat& format)
        : m_input(std::move(serverBytes)), m_zlib(*this)
    {
        m_info.width = static_cast<std::uint16_t>(width);
        m_info.height = static_cast<std::uint16_t>(height);
        m_info.pixelFormat = format;
    }

    std::size_t Unread() const { return m_input.size() - m_position; }

    void Close() override { m_broken = true; }
    const RfbSessionInfo* GetSessionInfo() override { return &m_info; }
    std::size_t ReadSome(void* buffer, std::size_t n) override { return Read(buffer, n, ReadMode::Some); }
    void ReadExact(void* buffer, std::size_t n) override { Read(buffer, n, ReadMode::Exact); }
    // Lets the decoder read ahead within a section, as the live connection does.
    std::size_t ReadInSection(void* buffer, std::size_t n) override
    {
        // Outside a section the answer is 0, because the bytes ahead belong to later fields and
        // must not be taken early.
        return m_compressed ? Read(buffer, n, ReadMode::Some) : 0;
    }
    std::size_t Write(const void*, std::size_t n) override { return n; }
    void SetCompress(bool on, std::uint32_t n) override
    {
        m_compressed = on;
        // n counts compressed bytes, not inflated ones; it bounds what m_zlib may take from the
        // raw input for this section.
        m_zlib.SetRemaining(n);
    }
    void ClearCompress() override
    {
        // Inflates what the reader left unread. The sections continue one zlib stream, so a later
        // one can refer back to the skipped data, and the raw position has to end right behind
        // this section.
        if (m_compressed)
            m_zlib.Drain();
        m_compressed = false;
    }
    void Recover() override {}
    void SetBandwidth(std::uint32_t) override {}
    void WaitBandwidth() override {}

private:
    std::size_t Read(void* buffer, std::size_t n, ReadMode mode)
    {
        try {
            return m_compressed ? m_zlib.Read(buffer, n, mode) : ReadRaw(buffer, n, mode);
        } catch (const DataSourceTerminated&) {
            throw;
        } catch (const std::exception& e) {
            // A std::exception from below is passed on as ConnBrokenException with its text, or as
            // DataSourceTerminated once m_broken is set.
            if (m_broken)
                throw DataSourceTerminated();
            m_broken = true;
            throw ConnBrokenException(e.what());
        }
    }

    std::size_t ReadRaw(void* buffer, std::size_t n, ReadMode mode) override
    {
        if (n == 0)
            return 0;
        // Exact keeps the full n so that a shortage shows in the next check, while Some is cut to
        // what is left. With 3 bytes left and n = 4, Exact throws and Some returns 3.
        const std::size_t got = mode == ReadMode::Exact ? n : std::min(n, Unread());
        if (got == 0 || got > Unread()) {
            if (m_broken)
                throw DataSourceTerminated();
            m_broken = true;
            throw ConnBrokenException("end of the server's bytes");
        }
        std::memcpy(buffer, m_input.data() + m_position, got);
        m_position += got;
        return got;
    }

    std::vector<std::uint8_t> m_input;
    std::size_t m_position = 0;
    RfbSessionInfo m_info;
    ZlibInStream m_zlib;
    bool m_compressed = false;
    bool m_broken = false;
};

}  // namespace morvu::test

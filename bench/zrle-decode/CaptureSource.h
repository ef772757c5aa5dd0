#pragma once
// A data source over a captured server stream held in memory: the bytes after
// the server's initialisation message, with ZRLE sections still compressed as
// they came from the server. Compressed sections go through the connection's
// own inflate stream, as on a live connection. The end of the capture ends
// the reader as a closed connection does. Writes (update requests) go
// nowhere.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "remote/rfb/IAvDataSource.h"
#include "remote/stream/IRawByteReader.h"
#include "remote/stream/ZlibInStream.h"

namespace morvu::bench {

class CaptureSource : public IAvDataSource, private IRawByteReader {
public:
    struct Section {
        std::size_t offset;
        std::uint32_t length;
    };

    CaptureSource(const RfbSessionInfo& info, const std::uint8_t* data, std::size_t size);
    ~CaptureSource() override;

    void Close() override {}
    const RfbSessionInfo* GetSessionInfo() override { return &m_info; }
    std::size_t ReadSome(void* buffer, std::size_t n) override;
    void ReadExact(void* buffer, std::size_t n) override;
    std::size_t ReadInSection(void* buffer, std::size_t n) override;
    std::size_t Write(const void*, std::size_t n) override { return n; }
    void SetCompress(bool on, std::uint32_t n) override;
    void ClearCompress() override;
    void Recover() override {}
    void SetBandwidth(std::uint32_t) override {}
    void WaitBandwidth() override {}

    // The compressed sections met so far, for the inflate-only reference,
    // once asked to keep them (a timed run does not: it would count the
    // list's growth as decoding).
    void KeepSections() { m_keepSections = true; }
    const std::vector<Section>& Sections() const { return m_sections; }

private:
    std::size_t ReadRaw(void* buffer, std::size_t n, ReadMode mode) override;
    const std::uint8_t* ReadRawInPlace(std::size_t n, std::size_t* got, std::uint8_t* scratch) override;

    RfbSessionInfo m_info;
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    bool m_compressed = false;
    bool m_keepSections = false;
    ZlibInStream m_inflate;
    std::vector<Section> m_sections;
};

// A capture file as capture.py writes it: the server's initialisation
// message (frame size, pixel format, desktop name), then the stream.
struct CaptureFile {
    RfbSessionInfo info;
    std::vector<std::uint8_t> stream;  // what follows the initialisation
};

// Reads a capture file; throws std::runtime_error with the reason when it
// cannot be read or is not one.
CaptureFile LoadCaptureFile(const std::string& path);

}  // namespace morvu::bench

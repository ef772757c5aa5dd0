#pragma once
// A data source over a captured server stream held in memory: the bytes after
// the server's initialisation message, with ZRLE sections still compressed as
// they came from the server. Compressed sections are inflated through one
// zlib stream, in 64 KiB steps, as a live connection inflates them; what a
// rectangle leaves over of its section is inflated and dropped, so the next
// message starts in step. The end of the capture ends the reader as a closed
// connection does. Writes (update requests) go nowhere.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "remote/rfb/IAvDataSource.h"

struct z_stream_s;

namespace morvu::bench {

class CaptureSource : public IAvDataSource {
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
    std::size_t Write(const void*, std::size_t n) override { return n; }
    void SetCompress(bool on, std::uint32_t n) override;
    void ClearCompress() override;
    void Recover() override {}
    void SetBandwidth(std::uint32_t) override {}
    void WaitBandwidth() override {}

    // The compressed sections met so far, for the inflate-only reference.
    const std::vector<Section>& Sections() const { return m_sections; }

private:
    void Refill();

    RfbSessionInfo m_info;
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    bool m_compressed = false;
    std::uint32_t m_remaining = 0;  // compressed bytes of the section not yet given to zlib
    std::unique_ptr<z_stream_s> m_zlib;
    std::vector<std::uint8_t> m_out;
    std::size_t m_outBegin = 0;
    std::size_t m_outEnd = 0;
    std::vector<Section> m_sections;
};

}  // namespace morvu::bench

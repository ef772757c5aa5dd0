/*
 * Runs input through one long-lived zlib deflate stream and gathers the output in an area that
 * grows on demand. Write and Flush both end in Run, which loops until zlib has taken the input and
 * finished the requested flush. m_produced marks where the next output goes, so successive calls
 * append until the owner rewinds or resets.
 */
#include "recorder/screen/CZlibDeflateBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "recorder/EncException.h"

namespace morvu {
namespace {

// zlib counts in uInt; feed it at most this much per call.
constexpr std::size_t kMaxStepBytes = 1u << 30;

}  // namespace

// The floor of 64 bytes matters because Run grows the area by doubling, and a size of 0 would stay
// 0.
CZlibDeflateBuffer::CZlibDeflateBuffer(int level, std::size_t initialOutputBytes)
    : m_stream(std::make_unique<z_stream_s>()),
      m_output(std::clamp<std::size_t>(initialOutputBytes, 64, kMaxOutputBytes))
{
    const int result = deflateInit(m_stream.get(), level);
    if (result != Z_OK)
        throw SystemException("Cannot start the screen compressor, zlib error " + std::to_string(result));
}

CZlibDeflateBuffer::~CZlibDeflateBuffer()
{
    deflateEnd(m_stream.get());
}

bool CZlibDeflateBuffer::Write(const std::uint8_t* data, std::size_t count, DeflateFlush flush)
{
    if (!Run(data, count, Z_NO_FLUSH))
        return false;
    return flush == DeflateFlush::None || Flush(flush);
}

bool CZlibDeflateBuffer::Flush(DeflateFlush flush)
{
    return Run(nullptr, 0, flush == DeflateFlush::Full ? Z_FULL_FLUSH : Z_SYNC_FLUSH);
}

bool CZlibDeflateBuffer::Run(const std::uint8_t* data, std::size_t count, int flush)
{
    z_stream_s& zs = *m_stream;
    do {
        const std::size_t step = std::min(count, kMaxStepBytes);
        zs.next_in = const_cast<Bytef*>(data);
        zs.avail_in = static_cast<uInt>(step);
        data += step;
        count -= step;
        // Only the last step carries the caller's flush: 2.5 GiB goes in as 1, 1 and 0.5 GiB,
        // flushed on the third. With count 0 the body still runs once, which is how a bare Flush
        // works.
        const int stepFlush = count == 0 ? flush : Z_NO_FLUSH;
        for (;;) {
            if (m_produced == m_output.size()) {
                if (m_output.size() >= kMaxOutputBytes)
                    return false;
                m_output.resize(std::min(m_output.size() * 2, kMaxOutputBytes));
            }
            zs.next_out = m_output.data() + m_produced;
            zs.avail_out = static_cast<uInt>(std::min(m_output.size() - m_produced, kMaxStepBytes));
            const uInt room = zs.avail_out;
            const int result = deflate(&zs, stepFlush);
            m_produced += room - zs.avail_out;
            // No progress despite free room is not a failure here; a second sync flush with no new
            // input ends this way.
            if (result == Z_BUF_ERROR && zs.avail_out != 0)
                break;  // nothing left to do
            if (result != Z_OK && result != Z_BUF_ERROR)
                return false;
            // All input taken and the flush complete once zlib left room.
            if (zs.avail_in == 0 && zs.avail_out != 0)
                break;
        }
    } while (count > 0);
    return true;
}

void CZlibDeflateBuffer::Reset()
{
    deflateReset(m_stream.get());
    m_produced = 0;
}

}  // namespace morvu

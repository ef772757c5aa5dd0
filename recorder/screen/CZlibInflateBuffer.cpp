/*
 * Expands a running zlib stream piece by piece into an area that grows up to the owner's cap.
 * Inflate sets the input and Run drives zlib until the input is used up, the stream ends or
 * something fails. Finish runs again on whatever input the previous call left, and Reset prepares
 * the same object for a new stream.
 */
#include "recorder/screen/CZlibInflateBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <string>

#include "recorder/EncException.h"

namespace morvu {
namespace {

constexpr std::size_t kMaxStepBytes = 1u << 30;

}  // namespace

CZlibInflateBuffer::CZlibInflateBuffer(std::size_t initialOutputBytes, std::size_t maxOutputBytes)
    : m_stream(std::make_unique<z_stream_s>()), m_maxOutputBytes(std::max<std::size_t>(maxOutputBytes, 1))
{
    const std::size_t initial = initialOutputBytes == 0 ? kDefaultInitialBytes : initialOutputBytes;
    // The cap halved (rounding up) down to the initial size: doubling from
    // there lands on the cap, never on twice the room the last step needed.
    std::size_t start = m_maxOutputBytes;
    // With a cap of 10001 and an initial size of 4096, start goes to 5001 and stops, as 2500 is
    // too small. Doubling then gives 10002, which Run trims to 10001.
    while (start / 2 >= initial)
        start = (start + 1) / 2;
    m_output.resize(start);
    const int result = inflateInit(m_stream.get());
    if (result != Z_OK)
        throw SystemException("Cannot start the screen decompressor, zlib error " + std::to_string(result));
}

CZlibInflateBuffer::~CZlibInflateBuffer()
{
    inflateEnd(m_stream.get());
}

bool CZlibInflateBuffer::Inflate(const std::uint8_t* data, std::size_t count, InflateFlush flush)
{
    if (count > kMaxStepBytes)
        return false;
    m_stream->next_in = const_cast<Bytef*>(data);
    m_stream->avail_in = static_cast<uInt>(count);
    return Run(flush == InflateFlush::Sync ? Z_SYNC_FLUSH : Z_NO_FLUSH);
}

bool CZlibInflateBuffer::Finish()
{
    // Uses the input pointer kept in the stream, so the buffer given to the last Inflate must
    // still exist if bytes are left.
    return Run(Z_SYNC_FLUSH);
}

bool CZlibInflateBuffer::Run(int flush)
{
    z_stream_s& zs = *m_stream;
    for (;;) {
        if (m_ended)
            return zs.avail_in == 0;  // bytes after the end of the stream
        if (m_produced == m_output.size()) {
            if (m_output.size() >= m_maxOutputBytes)
                return false;
            try {
                m_output.resize(std::min(m_output.size() * 2, m_maxOutputBytes));
            } catch (const std::bad_alloc&) {
                // A failed resize leaves the vector as it was, so the output produced so far stays
                // readable.
                return false;
            }
        }
        zs.next_out = m_output.data() + m_produced;
        zs.avail_out = static_cast<uInt>(std::min(m_output.size() - m_produced, kMaxStepBytes));
        const uInt room = zs.avail_out;
        const int result = inflate(&zs, flush);
        m_produced += room - zs.avail_out;
        if (result == Z_STREAM_END) {
            m_ended = true;
            continue;
        }
        // Output that exactly filled the room causes another round, in which zlib finds nothing to
        // do and reports this code.
        if (result == Z_BUF_ERROR)
            return zs.avail_in == 0;  // no progress possible: everything was taken
        if (result != Z_OK)
            return false;
        if (zs.avail_in == 0 && zs.avail_out != 0)
            return true;
    }
}

void CZlibInflateBuffer::Reset()
{
    inflateReset(m_stream.get());
    m_produced = 0;
    // Left set, this would make Run return before handing the new stream's input to zlib.
    m_ended = false;
}

}  // namespace morvu

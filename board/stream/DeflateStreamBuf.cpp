#include "board/stream/DeflateStreamBuf.h"

#include <algorithm>

namespace {

constexpr int kMaxLevel = 9;
constexpr int kMaxMemLevel = 9;
// The put area needs room for at least one byte besides the overflow byte.
constexpr size_t kMinBufferBytes = 16;

}  // namespace

DeflateStreamBuf::DeflateStreamBuf(std::ostream& target, int level, int strategy, int windowBits,
                                   int memLevel, size_t bufferSizeBytes)
    : m_target(target),
      m_input(std::max(bufferSizeBytes, kMinBufferBytes)),
      m_output(std::max(bufferSizeBytes, kMinBufferBytes))
{
    // Negative window bits select raw DEFLATE.
    m_lastResult = deflateInit2(&m_zlib, std::min(level, kMaxLevel), Z_DEFLATED, -windowBits,
                                std::min(memLevel, kMaxMemLevel), strategy);
    m_initialised = m_lastResult == Z_OK;
    m_failed = !m_initialised;
    ResetPutArea();
}

DeflateStreamBuf::~DeflateStreamBuf()
{
    Finish();
    if (m_initialised)
        deflateEnd(&m_zlib);
}

void DeflateStreamBuf::ResetPutArea()
{
    setp(m_input.data(), m_input.data() + m_input.size() - 1);
}

DeflateStreamBuf::int_type DeflateStreamBuf::overflow(int_type ch)
{
    size_t size = static_cast<size_t>(pptr() - pbase());
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);  // the byte kept free past the put area
        ++size;
    }
    const bool ok = Compress(pbase(), size);
    ResetPutArea();
    if (!ok)
        return traits_type::eof();
    return traits_type::not_eof(ch);
}

int DeflateStreamBuf::sync()
{
    const bool ok = Compress(pbase(), static_cast<size_t>(pptr() - pbase()));
    ResetPutArea();
    return ok ? 0 : -1;
}

bool DeflateStreamBuf::Compress(const char* data, size_t size)
{
    if (m_failed)
        return false;
    // Nothing to hand over is no error; zlib would call it Z_BUF_ERROR.
    if (size == 0)
        return true;
    m_zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_zlib.avail_in = static_cast<uInt>(size);
    do {
        m_zlib.next_out = reinterpret_cast<Bytef*>(m_output.data());
        m_zlib.avail_out = static_cast<uInt>(m_output.size());
        m_lastResult = deflate(&m_zlib, Z_NO_FLUSH);
        // With input pending and output room, anything but Z_OK (for instance
        // input after the stream was finished) is a failure.
        if (m_lastResult != Z_OK || !WriteOutput(m_output.size() - m_zlib.avail_out)) {
            m_failed = true;
            m_zlib.avail_in = 0;
            return false;
        }
    } while (m_zlib.avail_in > 0);
    return true;
}

bool DeflateStreamBuf::WriteOutput(size_t size)
{
    if (size == 0)
        return true;
    try {
        m_target.write(m_output.data(), static_cast<std::streamsize>(size));
    } catch (...) {
        return false;
    }
    m_bytesWritten += size;
    return !m_target.fail();
}

std::streamsize DeflateStreamBuf::Finish()
{
    if (!m_initialised)
        return 0;
    const uint64_t before = m_bytesWritten;
    // Bytes still in the put area belong to the content: losing them because
    // a caller did not flush first would cut the file short without a word.
    if (pptr() != pbase())
        sync();
    if (m_failed)
        return static_cast<std::streamsize>(m_bytesWritten - before);
    int result;
    do {
        m_zlib.next_out = reinterpret_cast<Bytef*>(m_output.data());
        m_zlib.avail_out = static_cast<uInt>(m_output.size());
        result = deflate(&m_zlib, Z_FINISH);
        if (!WriteOutput(m_output.size() - m_zlib.avail_out)) {
            m_failed = true;
            break;
        }
    } while (result == Z_OK);
    m_lastResult = result;
    if (result != Z_STREAM_END)
        m_failed = true;
    try {
        m_target.flush();
    } catch (...) {
    }
    if (m_target.fail())
        m_failed = true;
    return static_cast<std::streamsize>(m_bytesWritten - before);
}

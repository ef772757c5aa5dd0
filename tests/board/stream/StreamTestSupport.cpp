/*
 * Reduces the stream tests' common setup to single calls: byte strings from numbers, the output of
 * a write function, the exception an action throws, and raw DEFLATE both ways straight from zlib.
 * The functions share no state, so they can be called in any order. ThrownBy records a test
 * failure and lets the test go on, while the zlib pair throws std::runtime_error.
 */
#include "StreamTestSupport.h"

#include <zlib.h>

#include <sstream>
#include <stdexcept>

namespace streamtest {

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string Written(const std::function<void(TaggedStream&)>& write)
{
    std::ostringstream out;
    TaggedStream stream = TaggedStream::Writer(out);
    write(stream);
    return out.str();
}

CApException ThrownBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CApException& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "expected a CApException, got std::exception: " << e.what();
        return CApException(-1, "");
    }
    ADD_FAILURE() << "expected a CApException, nothing was thrown";
    return CApException(-1, "");
}

std::string ZlibDeflateRaw(const std::string& content)
{
    z_stream zs{};
    // Negative window bits make zlib leave out its header and checksum; ZlibInflateRaw has to use
    // the same -15.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // deflateBound covers the worst case, so one deflate call with Z_FINISH can end the stream.
    std::string packed(deflateBound(&zs, content.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    zs.avail_in = static_cast<uInt>(content.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return packed;
}

std::string ZlibInflateRaw(const std::string& packed)
{
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        throw std::runtime_error("inflateInit2");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    std::string content;
    char chunk[4096];
    int result;
    // Input that stops early ends the loop with Z_BUF_ERROR instead of Z_OK, and that becomes the
    // throw below once inflateEnd has freed the state.
    do {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        result = inflate(&zs, Z_NO_FLUSH);
        content.append(chunk, sizeof chunk - zs.avail_out);
    } while (result == Z_OK);
    inflateEnd(&zs);
    if (result != Z_STREAM_END)
        throw std::runtime_error("inflate: not a complete raw DEFLATE stream");
    return content;
}

}  // namespace streamtest

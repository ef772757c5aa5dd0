// The settings reader over arbitrary bytes: nothing but CApException may
// leave it. The first byte picks the compressed file form or the bare tagged
// record, so the fuzzer also reaches the record's fields directly.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/settings/AppSettings.h"
#include "board/stream/CApException.h"
#include "board/stream/TaggedStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    CAppSettings settings;
    try {
        if (data[0] & 1) {
            settings.ReadCompressed(in);
        } else {
            TaggedStream stream = TaggedStream::Reader(in);
            settings.Read(stream);
        }
    } catch (const CApException&) {
    }
    return 0;
}

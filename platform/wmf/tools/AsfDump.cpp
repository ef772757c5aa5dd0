// asf_dump FILE: one line per sample of an ASF file, in file order, tab
// separated: stream number, presentation time in ms, clean point (0/1),
// size in bytes, CRC-32 of the bytes in hex. Exits 0 when the file was read
// to its end (or, cut off, to its last whole packet), non-zero with the
// error on standard error otherwise.
#include <zlib.h>

#include <cinttypes>
#include <cstdio>

#include "platform/wmf/asf/AsfDemuxer.h"
#include "platform/wmf/asf/AsfError.h"

int main(int argc, char** argv)
{
    using namespace tamo::wmf::asf;
    if (argc != 2) {
        std::fprintf(stderr, "usage: asf_dump FILE\n");
        return 2;
    }
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof(outputBuffer));
    try {
        AsfFileInput input(argv[1]);
        AsfDemuxer demuxer(input);
        AsfMediaObject object;
        while (demuxer.Next(object)) {
            const uLong crc =
                crc32(crc32(0, nullptr, 0), object.data.data(), static_cast<uInt>(object.data.size()));
            std::printf("%u\t%" PRId64 "\t%d\t%zu\t%08lx\n", object.streamNumber, object.presentationMs,
                        object.cleanPoint ? 1 : 0, object.data.size(), static_cast<unsigned long>(crc));
        }
        std::fflush(stdout);
        if (demuxer.Truncated()) {
            std::fprintf(stderr, "asf_dump: %s is cut off; read its %" PRIu64 " whole packets\n", argv[1],
                         demuxer.PacketCount());
        }
    } catch (const AsfError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "asf_dump: %s: %s\n", argv[1], error.what());
        return 1;
    }
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "asf_dump: cannot write the listing\n");
        return 1;
    }
    return 0;
}

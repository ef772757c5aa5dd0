/*
 * Serves minizip's file callbacks from a byte range in memory. Open hands minizip a function table
 * whose opaque pointer is the source itself; OpenFile returns that pointer as the stream, and the
 * later callbacks get the object back from it. Reading, seeking and telling share the one
 * m_position, which Open sets back to 0.
 */
#include "convserver/package/ZipMemorySource.h"

#include <cstring>

namespace tamo::convserver {

ZipMemorySource::ZipMemorySource(const uint8_t* data, size_t sizeBytes) : m_data(data), m_sizeBytes(sizeBytes)
{}

unzFile ZipMemorySource::Open()
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = &ZipMemorySource::OpenFile;
    functions.zread_file = &ZipMemorySource::ReadFile;
    functions.zwrite_file = &ZipMemorySource::WriteFile;
    functions.ztell64_file = &ZipMemorySource::Tell;
    functions.zseek64_file = &ZipMemorySource::Seek;
    functions.zclose_file = &ZipMemorySource::CloseFile;
    functions.zerror_file = &ZipMemorySource::Error;
    functions.opaque = this;
    m_position = 0;
    // minizip wants a non-null name; the source ignores it.
    return ::unzOpen2_64("package", &functions);
}

voidpf ZCALLBACK ZipMemorySource::OpenFile(voidpf opaque, const void*, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    return opaque;
}

uLong ZCALLBACK ZipMemorySource::ReadFile(voidpf, voidpf stream, void* buffer, uLong sizeBytes)
{
    auto* self = static_cast<ZipMemorySource*>(stream);
    // m_position stays at or below m_sizeBytes, so this cannot wrap. A read near the end is cut
    // short: with 10 bytes left, a request for 64 copies and returns 10.
    const size_t left = self->m_sizeBytes - self->m_position;
    const size_t count = sizeBytes < left ? sizeBytes : left;
    std::memcpy(buffer, self->m_data + self->m_position, count);
    self->m_position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK ZipMemorySource::WriteFile(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK ZipMemorySource::Tell(voidpf, voidpf stream)
{
    return static_cast<ZipMemorySource*>(stream)->m_position;
}

// The offset is unsigned, so a seek only goes forward from its base; from the end, only 0 passes.
long ZCALLBACK ZipMemorySource::Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* self = static_cast<ZipMemorySource*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = self->m_position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = self->m_sizeBytes;
            break;
        default:
            return -1;
    }
    // Offsets come from the zip's own directory: anything past the end is refused.
    if (offset > self->m_sizeBytes - base)
        return -1;
    // The sum is at most m_sizeBytes here, which ReadFile's subtraction relies on. With 100 bytes
    // and position 40, a relative offset of 60 lands on the end and 61 is refused.
    self->m_position = static_cast<size_t>(base + offset);
    return 0;
}

int ZCALLBACK ZipMemorySource::CloseFile(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK ZipMemorySource::Error(voidpf, voidpf)
{
    return 0;
}

}  // namespace tamo::convserver

#pragma once
// Lets minizip read a zip that is already in memory (a locked resource), so
// no copy of the package ever lands on disk.
#include <minizip/unzip.h>

#include <cstddef>
#include <cstdint>

namespace tamo::convserver {

class ZipMemorySource {
public:
    // The bytes must outlive the source and every zip opened over it.
    ZipMemorySource(const uint8_t* data, size_t sizeBytes);
    ZipMemorySource(const ZipMemorySource&) = delete;
    ZipMemorySource& operator=(const ZipMemorySource&) = delete;

    // The zip over the bytes, or null when they are no zip. Close with unzClose.
    unzFile Open();

private:
    static voidpf ZCALLBACK OpenFile(voidpf opaque, const void* name, int mode);
    static uLong ZCALLBACK ReadFile(voidpf opaque, voidpf stream, void* buffer, uLong sizeBytes);
    static uLong ZCALLBACK WriteFile(voidpf opaque, voidpf stream, const void* buffer, uLong sizeBytes);
    static ZPOS64_T ZCALLBACK Tell(voidpf opaque, voidpf stream);
    static long ZCALLBACK Seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
    static int ZCALLBACK CloseFile(voidpf opaque, voidpf stream);
    static int ZCALLBACK Error(voidpf opaque, voidpf stream);

    const uint8_t* m_data;
    size_t m_sizeBytes;
    size_t m_position = 0;
};

}  // namespace tamo::convserver

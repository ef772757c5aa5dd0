#pragma once

#include <cstddef>
#include <cstdint>

namespace tamo::image {

// Walks every record of a metafile before GDI is given it: GDI trusts the
// sizes it finds and spins forever on a record of size 0. Each check throws
// ImageError (kCorrupt) on the first fault; nothing here needs Windows.
class MetafileRecords {
public:
    // The bytes of an enhanced metafile, header first: returns the length the
    // header states (what GDI is given) once every record in it lies inside
    // it, is at least 8 bytes and a multiple of 4, their count is the
    // header's and the last is the end-of-file record.
    static size_t CheckEnhanced(const uint8_t* bytes, size_t sizeBytes);

    // The bytes of a Windows metafile after any placeable header: returns
    // the length the header states in bytes once every record inside it has
    // at least its own 3 words, none is longer than the header's largest, and
    // the records end with the end-of-file record.
    static size_t CheckWindows(const uint8_t* bytes, size_t sizeBytes);

    // Bytes of the enhanced header that every version has.
    static constexpr size_t kEnhancedHeaderBytes = 88;
    // Bytes of a Windows metafile's header.
    static constexpr size_t kWindowsHeaderBytes = 18;
};

}  // namespace tamo::image

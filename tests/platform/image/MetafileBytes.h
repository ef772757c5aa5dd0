#pragma once
// Metafiles built record by record for the tests, in the layout the
// published formats give: an enhanced metafile of a header, a
// SETBKMODE and an end-of-file record, and a plain Windows metafile of a
// header, a SETBKMODE and an end-of-file record.

#include <cstdint>
#include <string>

namespace tamo::image::test {

inline void PutLe16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

inline void PutLe32(std::string& out, uint32_t value)
{
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

inline void SetLe32(std::string& bytes, size_t at, uint32_t value)
{
    std::string four;
    PutLe32(four, value);
    bytes.replace(at, 4, four);
}

// Byte offsets of what the cases below forge.
constexpr size_t kEmfBytesAt = 48;
constexpr size_t kEmfRecordsAt = 52;
constexpr size_t kEmfMiddleRecordAt = 88;  // the SETBKMODE record
constexpr size_t kEmfLastRecordAt = 100;   // the end-of-file record
constexpr size_t kWmfMiddleRecordAt = 18;

// A 10 by 10 mm frame, 96 by 96 pixels of reference device.
inline std::string SmallEmf()
{
    std::string records;
    PutLe32(records, 18);  // EMR_SETBKMODE
    PutLe32(records, 12);
    PutLe32(records, 1);   // TRANSPARENT
    PutLe32(records, 14);  // EMR_EOF
    PutLe32(records, 20);
    PutLe32(records, 0);   // palette entries
    PutLe32(records, 16);  // their offset
    PutLe32(records, 20);  // the record's size again
    std::string header;
    PutLe32(header, 1);  // EMR_HEADER
    PutLe32(header, 88);
    for (uint32_t v : {0u, 0u, 37u, 37u})  // bounds in device units
        PutLe32(header, v);
    for (uint32_t v : {0u, 0u, 999u, 999u})  // frame in hundredths of a millimetre
        PutLe32(header, v);
    PutLe32(header, 0x464D4520);  // " EMF"
    PutLe32(header, 0x10000);     // version
    PutLe32(header, static_cast<uint32_t>(88 + records.size()));
    PutLe32(header, 3);  // records
    PutLe16(header, 1);  // handles
    PutLe16(header, 0);
    PutLe32(header, 0);  // description: none
    PutLe32(header, 0);
    PutLe32(header, 0);                           // palette entries
    for (uint32_t v : {1024u, 768u, 320u, 240u})  // device in pixels and millimetres
        PutLe32(header, v);
    return header + records;
}

inline std::string SmallWmf()
{
    std::string records;
    PutLe32(records, 4);       // words
    PutLe16(records, 0x0102);  // META_SETBKMODE
    PutLe16(records, 1);
    PutLe32(records, 3);
    PutLe16(records, 0x0000);  // META_EOF
    std::string header;
    PutLe16(header, 1);  // in memory
    PutLe16(header, 9);  // header words
    PutLe16(header, 0x0300);
    PutLe32(header, static_cast<uint32_t>((18 + records.size()) / 2));
    PutLe16(header, 0);  // objects
    PutLe32(header, 4);  // largest record in words
    PutLe16(header, 0);
    return header + records;
}

}  // namespace tamo::image::test

/*
 * Reads the header of an ASF file into memory, lets markers be added or removed there, and writes
 * the file anew with the changed header. The constructor fills m_header, m_info and
 * m_markerOffsets; marker edits touch only m_info.markers and m_markerOffsets, which must stay
 * parallel. Flush has BuildHeader merge the stored header bytes with a fresh marker object, copies
 * the rest of the file behind it and commits the replacement. The stored header changes only after
 * that commit, so edits stay pending when a flush throws.
 */
#include "platform/wmf/asf/AsfFileEditor.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/wmf/asf/AsfDemuxer.h"
#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfHeaderReader.h"
#include "platform/wmf/asf/ByteReader.h"
#include "platform/wmf/asf/ByteWriter.h"
#include "platform/wmf/asf/FileReplacement.h"

namespace tamo::wmf::asf {
namespace {

constexpr size_t kObjectHeaderBytes = 24;
// The 24-byte object header, a u32 child count at byte 24 and two more bytes: the first child
// starts at byte 30.
constexpr size_t kHeaderObjectFixedBytes = 30;
constexpr size_t kChildCountOffset = 24;
// The file size follows the object header and the 16-byte file ID, so it sits at byte 40 of the
// object.
constexpr size_t kFileSizeOffsetInFileProperties = kObjectHeaderBytes + 16;
constexpr size_t kCopyChunkBytes = 1u << 20;

}  // namespace

AsfFileEditor::AsfFileEditor(std::filesystem::path path) : m_path(std::move(path))
{
    AsfFileInput input(m_path);
    AsfDemuxer demuxer(input);
    m_info = demuxer.Info();
    m_header.resize(static_cast<size_t>(m_info.headerSizeBytes));
    input.ReadAt(0, m_header);
    // Packet offsets are worked out again from the marker times, since m_info.markers holds only
    // names and times. They count from the first packet, not from the start of the file, so a
    // header that grows or shrinks leaves them valid.
    for (const AsfMarker& marker : m_info.markers) {
        const int64_t ms = static_cast<int64_t>(marker.time100ns / 10000);
        m_markerOffsets.push_back(demuxer.PacketForTime(ms) * m_info.totals.packetSizeBytes);
    }
}

size_t AsfFileEditor::AddMarker(std::u16string name, uint64_t time100ns)
{
    if (name.size() > kMaxMarkerNameChars)
        throw AsfError("marker name too long");
    if (m_info.markers.size() >= kMaxMarkers)
        throw AsfError("too many markers");
    // BuildMarkerObject adds one terminator itself, so trailing NULs are dropped here: "ab"
    // followed by two NULs is kept as "ab" and written as 3 characters.
    while (!name.empty() && name.back() == u'\0')
        name.pop_back();
    // The file is opened for this call only. The lookup comes before any change to the lists, so a
    // failed read leaves both of them alone.
    AsfFileInput input(m_path);
    AsfDemuxer demuxer(input);
    const uint64_t offset =
        demuxer.PacketForTime(static_cast<int64_t>(time100ns / 10000)) * m_info.totals.packetSizeBytes;
    // upper_bound puts a new marker behind those with the same time: adding 20 to markers at 10,
    // 20, 20 and 30 gives index 3. It relies on the list being sorted already.
    const auto at = std::upper_bound(m_info.markers.begin(), m_info.markers.end(), time100ns,
                                     [](uint64_t time, const AsfMarker& m) { return time < m.time100ns; });
    const size_t index = static_cast<size_t>(at - m_info.markers.begin());
    m_info.markers.insert(at, AsfMarker{std::move(name), time100ns});
    // Goes in at the same index as the marker, because BuildMarkerObject pairs the two vectors by
    // position.
    m_markerOffsets.insert(m_markerOffsets.begin() + static_cast<std::ptrdiff_t>(index), offset);
    m_modified = true;
    return index;
}

void AsfFileEditor::RemoveMarker(size_t index)
{
    if (index >= m_info.markers.size())
        throw AsfError("no marker " + std::to_string(index));
    m_info.markers.erase(m_info.markers.begin() + static_cast<std::ptrdiff_t>(index));
    m_markerOffsets.erase(m_markerOffsets.begin() + static_cast<std::ptrdiff_t>(index));
    m_modified = true;
}

// Builds the whole marker object from the two parallel vectors. The size field gets a placeholder
// of 0 that is patched at the end, once the length is known.
std::vector<uint8_t> AsfFileEditor::BuildMarkerObject() const
{
    // Marker times are kept without the preroll but stored with it. A preroll of 3000 ms adds
    // 30,000,000 units of 100 ns to each time.
    const uint64_t preroll100ns = m_info.totals.prerollMs * 10000;
    std::vector<uint8_t> object;
    ByteWriter writer(object);
    writer.Id(ids::kMarkerObject);
    writer.U64(0);
    writer.Id(ids::kMarkerReserved);
    writer.U32(static_cast<uint32_t>(m_info.markers.size()));
    writer.U16(0);
    writer.U16(0);  // the list has no name
    for (size_t i = 0; i < m_info.markers.size(); ++i) {
        const AsfMarker& marker = m_info.markers[i];
        const uint32_t chars = static_cast<uint32_t>(marker.name.size() + 1);
        const uint64_t time = marker.time100ns + preroll100ns;
        writer.U64(m_markerOffsets[i]);
        writer.U64(time);
        // Counts the bytes after this field: three u32 fields make 12, and the name takes two
        // bytes per character with its terminator. The name "ab" gives 12 + 3 * 2 = 18.
        writer.U16(static_cast<uint16_t>(12 + chars * 2));  // send time, flags, length, name
        writer.U32(static_cast<uint32_t>(std::min<uint64_t>(time / 10000, 0xFFFFFFFF)));
        writer.U32(0);
        writer.U32(chars);
        for (char16_t c : marker.name)
            writer.U16(c);
        writer.U16(0);
    }
    // The size field follows the 16-byte object ID and covers the entire object, ID and size
    // included.
    writer.PatchU64(16, object.size());
    return object;
}

// Copies the children of the stored header byte for byte, in order, except for old marker objects.
// A new marker object goes last if markers remain; with none left, the header has no such object
// at all.
std::vector<uint8_t> AsfFileEditor::BuildHeader(uint64_t fileSizeBytes) const
{
    std::vector<uint8_t> header(m_header.begin(), m_header.begin() + kHeaderObjectFixedBytes);
    uint32_t children = 0;
    ByteReader reader(std::span<const uint8_t>(m_header).subspan(kHeaderObjectFixedBytes));
    while (reader.Remaining() > 0) {
        const size_t start = kHeaderObjectFixedBytes + reader.Position();
        const Guid id = reader.Id();
        const uint64_t size = reader.U64();
        reader.Skip(static_cast<size_t>(size - kObjectHeaderBytes));  // sizes were checked when read
        if (id == ids::kMarkerObject)
            continue;
        const size_t at = header.size();
        header.insert(header.end(), m_header.begin() + start, m_header.begin() + start + size);
        // A file not marked complete keeps the size value it had. The patch goes into the copy, so
        // m_header still matches the file on disk.
        if (id == ids::kFilePropertiesObject && m_info.totals.state == FileState::kComplete)
            ByteWriter(header).PatchU64(at + kFileSizeOffsetInFileProperties, fileSizeBytes);
        ++children;
    }
    if (!m_info.markers.empty()) {
        const std::vector<uint8_t> markers = BuildMarkerObject();
        header.insert(header.end(), markers.begin(), markers.end());
        ++children;
    }
    ByteWriter writer(header);
    writer.PatchU64(16, header.size());
    writer.PatchU32(kChildCountOffset, children);
    return header;
}

void AsfFileEditor::Flush()
{
    if (!m_modified)
        return;
    try {
        FileReplacement replacement(m_path);
        const std::filesystem::path& temporary = replacement.TemporaryPath();
        std::vector<uint8_t> header;
        {
            // Both files are closed before the move: Windows refuses to replace an open file.
            AsfFileInput input(m_path);
            const uint64_t restBytes = input.SizeBytes() - m_info.headerSizeBytes;
            // The file size is part of the header it depends on, so the first call only measures.
            // The field has a fixed width, so the second result is equally long: a header of 1000
            // bytes before 9000 others gets the value 10000.
            header = BuildHeader(0);
            header = BuildHeader(header.size() + restBytes);
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (!out)
                throw AsfError("cannot create " + temporary.string());
            out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
            std::vector<uint8_t> chunk;
            // Copies everything behind the old header in pieces of at most 1 MiB, so memory use
            // does not grow with the file. A failed write ends the loop early and is reported
            // after close.
            for (uint64_t done = 0; done < restBytes && out;) {
                chunk.resize(static_cast<size_t>(std::min<uint64_t>(kCopyChunkBytes, restBytes - done)));
                input.ReadAt(m_info.headerSizeBytes + done, chunk);
                out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
                done += chunk.size();
            }
            // Closing writes out what the stream still buffers, so the check has to come after it
            // to catch a late failure such as a full disk.
            out.close();
            if (!out)
                throw AsfError("cannot write " + temporary.string());
        }
        replacement.Commit();
        m_header = std::move(header);
        m_info.headerSizeBytes = m_header.size();
        m_info.dataOffsetBytes = m_header.size() + kDataObjectHeaderBytes;
        m_modified = false;
    } catch (const std::system_error& e) {
        throw AsfError("cannot rewrite " + m_path.string() + ": " + e.what());
    }
}

}  // namespace tamo::wmf::asf

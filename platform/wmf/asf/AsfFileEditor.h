#pragma once
// Edits the header of a finished ASF file (its markers). Flush writes the new
// header and the rest of the file to a temporary file of a fresh name beside
// it, flushes that to disk and puts it in the file's place with one move: a
// flush that fails leaves the original file as it was.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/wmf/asf/AsfFileInfo.h"

namespace tamo::wmf::asf {

class AsfFileEditor {
public:
    static constexpr size_t kMaxMarkerNameChars = 0x7FFF;

    // Reads the file's header; throws AsfError.
    explicit AsfFileEditor(std::filesystem::path path);

    const AsfFileInfo& Info() const { return m_info; }
    // Markers in time order, as they will be written.
    const std::vector<AsfMarker>& Markers() const { return m_info.markers; }
    // Returns the new marker's index. Throws AsfError for an overlong name or too many markers.
    size_t AddMarker(std::u16string name, uint64_t time100ns);
    void RemoveMarker(size_t index);
    bool Modified() const { return m_modified; }

    // Rewrites the file when something changed; throws AsfError, the file untouched.
    void Flush();

private:
    std::vector<uint8_t> BuildHeader(uint64_t fileSizeBytes) const;
    std::vector<uint8_t> BuildMarkerObject() const;

    std::filesystem::path m_path;
    std::vector<uint8_t> m_header;  // the header object as the file holds it
    AsfFileInfo m_info;
    std::vector<uint64_t> m_markerOffsets;  // byte offset of each marker's packet in the data
    bool m_modified = false;
};

}  // namespace tamo::wmf::asf

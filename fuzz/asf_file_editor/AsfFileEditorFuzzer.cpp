// Input: a recording file.
//
// Checks: the editor opens it or fails with an AsfError; a marker added and
// flushed reads back from the rewritten file, and the rewritten file still
// reads through the demuxer to its end or an AsfError.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/wmf/asf/AsfDemuxer.h"
#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfFileEditor.h"

namespace {

// The fuzzing processes share one scratch folder, each with a file of its
// own (the editor writes its temporary files beside it). At exit a process
// removes its file and the folder once no other process has files there.
class ScratchFile {
public:
    ScratchFile()
        : m_folder(std::filesystem::temp_directory_path() / "asf_file_editor"),
          m_path(m_folder / (std::to_string(getpid()) + ".asf"))
    {
        std::filesystem::create_directories(m_folder);
    }
    ~ScratchFile()
    {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
        std::filesystem::remove(m_folder, ignored);  // only when empty
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
};

const std::filesystem::path& WorkFile()
{
    static const ScratchFile file;
    return file.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamo::wmf::asf;
    const std::filesystem::path& path = WorkFile();
    {
        // Another process may have removed the shared folder on its way out.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        AsfFileEditor editor(path);
        const size_t before = editor.Markers().size();
        editor.AddMarker(u"fuzz", editor.Info().totals.playDuration100ns / 2);
        if (before > 0)
            editor.RemoveMarker(0);
        editor.Flush();
        const AsfFileEditor reread(path);
        if (reread.Markers().size() != (before > 0 ? before : 1))
            std::abort();
        AsfFileInput input(path);
        AsfDemuxer demuxer(input);
        AsfMediaObject object;
        while (demuxer.Next(object)) {
        }
    } catch (const AsfError&) {
    }
    return 0;
}

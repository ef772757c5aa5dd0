#pragma once
// A rewritten file put in place of the old one in one step: the new bytes go
// to a file of a fresh name beside the target (so the move never crosses a
// volume and never meets a file of the user's), reach the disk, and then
// replace the target. A replacement that is dropped before Commit removes its
// file; the target is untouched until Commit succeeds.
#include <filesystem>
#include <system_error>

namespace tamo::wmf::asf {

class FileReplacement {
public:
    // Creates the empty temporary file; throws std::system_error when none
    // could be made.
    explicit FileReplacement(std::filesystem::path target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Where to write the new content (closed again before Commit).
    const std::filesystem::path& TemporaryPath() const { return m_temporary; }
    // Flushes the temporary file to disk and moves it onto the target.
    // Throws std::system_error; the target is then as it was.
    void Commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    bool m_committed = false;
};

}  // namespace tamo::wmf::asf

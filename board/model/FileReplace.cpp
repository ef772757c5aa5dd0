/*
 * Replaces a target file through a temporary one beside it: the copy is written and flushed to
 * disk before it takes the target's place, and on failure the temporary file is removed. Moving
 * first tries to put the source itself in place.
 */
#include "board/model/FileReplace.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kCopyChunkBytes = 256 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool CopyBytes(const std::string& source, const std::string& target)
{
    FilePtr in(std::fopen(source.c_str(), "rb"));
    if (!in)
        return false;
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out)
        return false;
    std::vector<char> chunk(kCopyChunkBytes);
    bool ok = true;
    for (;;) {
        const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), in.get());
        if (read > 0 && std::fwrite(chunk.data(), 1, read, out) != read) {
            ok = false;
            break;
        }
        // A short read means the end or an error, and ferror tells which; 600 KiB arrives as 256,
        // 256 and 88.
        if (read < chunk.size()) {
            ok = std::ferror(in.get()) == 0;
            break;
        }
    }
    // The calls stand left of `&& ok` so that they run even after a failed write.
    ok = std::fflush(out) == 0 && ok;
    return std::fclose(out) == 0 && ok;
}

}  // namespace

bool ReplaceFileWithCopyOf(const std::string& source, const std::string& target)
{
    const std::string temporary = CreateTemporaryFileBeside(target);
    if (temporary.empty())
        return false;
    if (CopyBytes(source, temporary) && FlushFileToDisk(temporary) && ReplaceFileWith(temporary, target))
        return true;
    RemoveFileQuietly(temporary);
    return false;
}

bool MoveFileInPlaceOf(const std::string& source, const std::string& target)
{
    // The fallback copies, and does not itself remove the source.
    return (FlushFileToDisk(source) && ReplaceFileWith(source, target)) ||
           ReplaceFileWithCopyOf(source, target);
}

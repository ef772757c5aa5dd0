/*
 * Supplies the system layer on POSIX: both codec calls throw kUnsupported, and the file calls rest
 * on exclusive creation and rename.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/image/ImageError.h"
#include "platform/image/SystemCodec.h"

namespace tamo::image::detail {

Image SystemDecode(ImageFormat format, const uint8_t*, size_t)
{
    throw ImageError(ImageErrorCode::kUnsupported,
                     std::string("reading ") +
                         (format == ImageFormat::kNone ? "this" : FormatExtension(format)) +
                         " pictures needs the Windows codecs");
}

std::string SystemEncode(const Image&, ImageFormat format)
{
    throw ImageError(ImageErrorCode::kUnsupported, std::string("writing ") + FormatExtension(format) +
                                                       " pictures needs the Windows codecs");
}

WriteResult WriteNewFile(const std::filesystem::path& path, const std::string& bytes)
{
    // O_EXCL makes the test for an existing file and the creation one step, so two writers cannot
    // both get the same name.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? WriteResult::kNameTaken : WriteResult::kFailed;
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than offered; the next round goes on from where it stopped.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR)
            break;
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only on close, so its result counts too.
    const bool closed = close(fd) == 0;
    if (done != bytes.size() || !closed) {
        unlink(path.c_str());
        return WriteResult::kFailed;
    }
    return WriteResult::kWritten;
}

bool ReplaceWith(const std::filesystem::path& source, const std::filesystem::path& target)
{
    // rename replaces an existing target atomically, but fails across file systems.
    return std::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace tamo::image::detail

/*
 * Carries out the replacement steps with POSIX calls, reporting failure as an empty name or false.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "board/model/FileReplace.h"

std::string CreateTemporaryFileBeside(const std::string& target)
{
    std::string pattern = target + ".XXXXXX";
    // mkstemp writes the chosen name over the six X's, so it needs a writable buffer with its own
    // terminating null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return std::string();
    close(fd);
    return name.data();
}

bool FlushFileToDisk(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool flushed = fsync(fd) == 0;
    // close stands first in the condition so that it runs even when fsync failed.
    return close(fd) == 0 && flushed;
}

bool ReplaceFileWith(const std::string& source, const std::string& target)
{
    return std::rename(source.c_str(), target.c_str()) == 0;
}

void RemoveFileQuietly(const std::string& path)
{
    std::remove(path.c_str());
}

#include <cstdio>

#include "board/model/FileReplace.h"

bool ReplaceFileWith(const std::string& source, const std::string& target)
{
    return std::rename(source.c_str(), target.c_str()) == 0;
}

void RemoveFileQuietly(const std::string& path)
{
    std::remove(path.c_str());
}

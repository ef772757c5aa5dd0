#include <windows.h>

#include "board/model/FileReplace.h"

bool ReplaceFileWith(const std::string& source, const std::string& target)
{
    return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           FALSE;
}

void RemoveFileQuietly(const std::string& path)
{
    DeleteFileA(path.c_str());
}

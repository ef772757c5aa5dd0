#pragma once
// The recording file-name pattern made from the name typed on the
// "Recording" page: a bare name goes into the Movie folder, and whatever
// extension it had gives way to ".RVZ".
#include <string>

// `typed` and `movieFolder` (with trailing backslash) in the ANSI code page.
// Only the file name's own extension is replaced: a '.' in a folder name is
// kept. Empty when `typed` names no file (empty, or ending in a separator),
// so the caller keeps the pattern it had.
std::string MakeRecordNamePattern(const std::string& typed, const std::string& movieFolder);

inline constexpr char kRecordingExtension[] = ".RVZ";

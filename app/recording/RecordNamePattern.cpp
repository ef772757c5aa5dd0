/*
 * Builds the path in steps: choose the folder, cut the name's extension, refuse an empty name,
 * append the recording extension.
 */
#include "app/recording/RecordNamePattern.h"

std::string MakeRecordNamePattern(const std::string& typed, const std::string& movieFolder)
{
    if (typed.empty() || typed.back() == '\\' || typed.back() == '/')
        return {};
    const std::size_t separator = typed.find_last_of("\\/");
    std::string path = separator == std::string::npos ? movieFolder + typed : typed;
    const std::size_t nameStart = path.find_last_of("\\/") + 1;  // npos + 1 == 0
    const std::size_t dot = path.find_last_of('.');
    // With "D:\v1.2\talk" the last dot lies before nameStart and stays.
    if (dot != std::string::npos && dot >= nameStart)
        path.erase(dot);
    if (path.size() == nameStart)
        return {};  // nothing but an extension
    return path + kRecordingExtension;
}

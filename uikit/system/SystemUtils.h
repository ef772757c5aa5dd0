#pragma once
// Small system helpers shared by the shell, the board and the replay.
#include <cstdint>
#include <string>

// The fixed file version of a file as (major << 48) | (minor << 32) |
// (build << 16) | revision, so that versions compare as numbers; 0 when the
// file has no version resource.
std::uint64_t GetFileVersion(const char* path);

// Packs a version the way GetFileVersion reports it.
constexpr std::uint64_t MakeFileVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t build,
                                        std::uint16_t revision)
{
    return (std::uint64_t{major} << 48) | (std::uint64_t{minor} << 32) | (std::uint64_t{build} << 16) |
           revision;
}

// printf-formats into a 1024-byte buffer (longer text is cut) and sends it to
// the debugger output.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Windows version tests from GetVersionExA.
bool IsWindows5OrLater();
int GetOsVersionLevel();  // 0 below 5.x, 1 for x.0, 2 otherwise
bool IsWindowsXP();       // exactly 5.1

// Creates a new, empty file with a unique name ("WBX....tmp") in the user's
// temporary folder and stores its full path in `name`. The file is created
// atomically, so no other process can take the name; the caller owns and
// removes it. Callers may append an extension to get a further unused name.
// Returns false when no such file could be created.
bool MakeTempFileName(std::string& name);

// Conversions through the system's ANSI code page, the whole text including
// any NUL characters in it; characters the code page lacks become its default
// character. Empty when the system refuses the text.
std::string AnsiFromWide(const std::wstring& text);
std::wstring WideFromAnsi(const std::string& text);

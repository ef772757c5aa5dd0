#pragma once
// The check of the program's own component files before anything is shown:
// present beside the program, recent enough, loadable, registered with COM.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct ComponentInfo {
    const char* file;
    std::uint16_t minimumVersion[4];  // major, minor, build, revision; all 0: no version test
    bool loadTest;                    // load the file as a library once
    bool comTest;                     // create an object of classId once
    CLSID classId;
};

constexpr std::size_t kComponentCount = 5;

// The program's components in the order they are checked. Constant data: it
// is complete before any code runs, so no start-up order can see it half made.
extern const ComponentInfo g_componentTable[kComponentCount];

// Shows one failure of the check (caption, text).
using ComponentErrorBox = std::function<void(const std::string& caption, const std::string& text)>;

// Checks `rows` in order against the files in the program's own folder and
// stops at the first failure, which is shown in an error box with texts from
// `messages`' string table. Returns 0 when every row passes, 1 after a
// failure. COM must be initialised.
int CheckComponents(HMODULE messages, const ComponentInfo* rows, std::size_t count);

// The same in `folder` (ending in a backslash), reporting through `show`.
int CheckComponentsIn(const std::string& folder, HMODULE messages, const ComponentInfo* rows,
                      std::size_t count, const ComponentErrorBox& show);

// `format` with each "%s" replaced by the next of `args` in turn ("%%" gives
// "%"; other '%' stay as they are), cut to `maxChars` - 1 characters. Texts
// come from string tables that a language module may replace, so they are
// never handed to printf as formats.
std::string FormatMessageText(const std::string& format, std::initializer_list<std::string> args,
                              std::size_t maxChars);

// The folder of the running program, with its trailing backslash.
std::string ProgramFolder();

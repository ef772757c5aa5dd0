/*
 * Checks that the listed component files are present and usable, and shows an error box for the
 * first one that is not. CheckComponents supplies the program's folder and a message box to
 * CheckComponentsIn, which runs one Checker over the rows in order and returns 0 when all pass, or
 * 1 at the first failure. A row always has its file looked up; its other fields decide whether a
 * minimum version, a trial load and the creation of its COM object are tested too.
 */
#include "app/startup/ComponentCheck.h"

#include <vector>

#include "uikit/resource/ResourceIds.h"
#include "uikit/system/SystemUtils.h"

// A version of four zeros asks for no minimum. The first row has neither a version nor a switch
// set, so its file only has to exist.
const ComponentInfo g_componentTable[kComponentCount] = {
    {"deskfeed.mod", {0, 0, 0, 0}, false, false, {}},
    {"Penstroke.dll", {0, 0, 0, 0}, true, false, {}},
    {"streamreader.ax",
     {1, 0, 0, 81},
     false,
     true,
     {0x9A80E195, 0x3BBA, 0x4821, {0xB1, 0x8B, 0x21, 0xBB, 0x49, 0x6F, 0x80, 0xA7}}},
    {"skyletfilter.ax",
     {0, 0, 0, 0},
     false,
     true,
     {0x36A5F770, 0xFE4C, 0x9987, {0xA8, 0xED, 0x23, 0xBC, 0x00, 0x2F, 0xEA, 0xB5}}},
    {"colorconvert.ax",
     {1, 0, 0, 7},
     false,
     true,
     {0x8B498501, 0x1218, 0x11CF, {0xAD, 0xC4, 0x00, 0xA0, 0xD1, 0x00, 0x04, 0x1B}}},
};

namespace {

constexpr DWORD kPathChars = 4096;
constexpr int kCaptionChars = 64;
constexpr std::size_t kMessageChars = 1024;
constexpr DWORD kSystemMessageChars = 256;
constexpr char kNotRegisteredFormat[] =
    "%s is not registered.  Please reinstall the application or contact technical support";

// An id that the module lacks gives an empty string; a longer text is cut to maxChars - 1
// characters.
std::string LoadText(HMODULE module, UINT id, int maxChars)
{
    std::vector<char> text(static_cast<std::size_t>(maxChars));
    const int length = LoadStringA(module, id, text.data(), maxChars);
    return std::string(text.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string SystemMessage(DWORD error)
{
    // Without FORMAT_MESSAGE_IGNORE_INSERTS, a system text with places such as %1 would ask for
    // arguments that are not passed. The buffer starts zeroed, so an error without a text gives an
    // empty string.
    char text[kSystemMessageChars] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, kSystemMessageChars, nullptr);
    return text;
}

std::uint64_t MinimumVersion(const ComponentInfo& row)
{
    return MakeFileVersion(row.minimumVersion[0], row.minimumVersion[1], row.minimumVersion[2],
                           row.minimumVersion[3]);
}

// Keeps references to the folder and the error callback, so both must outlive it;
// CheckComponentsIn uses it only within its own call.
class Checker {
public:
    Checker(const std::string& folder, HMODULE messages, const ComponentErrorBox& show)
        : m_folder(folder), m_messages(messages), m_show(show)
    {}

    // Stops at the first test that fails, so a component causes at most one error box.
    bool Check(const ComponentInfo& row)
    {
        DebugPrint("Check component: %s\n", row.file);
        // Only the program's own folder: a file of the same name in the current
        // folder or on PATH must not stand in for ours.
        char path[kPathChars] = {};
        if (m_folder.empty())
            return Fail(IDS_COMPONENT_MISSING, {row.file});
        const DWORD length = SearchPathA(m_folder.c_str(), row.file, nullptr, kPathChars, path, nullptr);
        DebugPrint("SearchComponentPath: %s, %s\n", path, row.file);
        // When the buffer is too small, SearchPathA returns the size it needs, so a length at or
        // above kPathChars means that `path` holds no usable result.
        if (length == 0 || length >= kPathChars)
            return Fail(IDS_COMPONENT_MISSING, {row.file});
        DebugPrint("Found component file: %s\n", path);

        const std::uint64_t minimum = MinimumVersion(row);
        if (minimum != 0 && GetFileVersion(path) < minimum)
            return Fail(IDS_COMPONENT_VERSION, {row.file});

        if (row.loadTest) {
            // With a full path, this flag makes Windows look for the library's own dependencies in
            // the library's folder first. The load is a real one, so a missing dependency shows up
            // here too.
            HMODULE library = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            if (!library) {
                // Fetched before anything else is called, since later calls may overwrite the
                // thread's last error.
                const DWORD error = GetLastError();
                DebugPrint("GetWin32ErrMsg. Error Code: %lu(0x%lx)", error, error);
                const std::string message = SystemMessage(error);
                DebugPrint("Failed to load dll: %s(%s)\n", row.file, message.c_str());
                return Fail(IDS_COMPONENT_LOAD_FAILED, {row.file, message});
            }
            FreeLibrary(library);
        }

        if (row.comTest) {
            // The object is created by class id through its registration, not from the path found
            // above, so a file that is present but unregistered fails here. COM must be
            // initialised on this thread, or the call fails as well.
            IUnknown* object = nullptr;
            const HRESULT hr = CoCreateInstance(
                row.classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                IID_IUnknown, reinterpret_cast<void**>(&object));
            if (FAILED(hr) || !object) {
                m_show(Caption(), FormatMessageText(kNotRegisteredFormat, {row.file}, kMessageChars));
                return false;
            }
            object->Release();
        }
        return true;
    }

private:
    std::string Caption() const { return LoadText(m_messages, IDS_COMPONENT_CAPTION, kCaptionChars); }

    // Always returns false, so that Check can report a failure and leave in one statement.
    bool Fail(UINT textId, std::initializer_list<std::string> args)
    {
        const std::string format = LoadText(m_messages, textId, static_cast<int>(kMessageChars));
        m_show(Caption(), FormatMessageText(format, args, kMessageChars));
        return false;
    }

    const std::string& m_folder;
    HMODULE m_messages;
    const ComponentErrorBox& m_show;
};

}  // namespace

// Knows only %s and %%: "%s at 100%%" with "a.ax" gives "a.ax at 100%". Anything else after a '%'
// is copied unchanged. A %s without an argument left gives nothing, and surplus arguments are
// ignored. Inserted text is not scanned again, so a '%' in a file name or system message is
// harmless.
std::string FormatMessageText(const std::string& format, std::initializer_list<std::string> args,
                              std::size_t maxChars)
{
    std::string text;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                if (next != args.end())
                    text += *next++;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    // The limit counts a terminating null: 1024 leaves at most 1023 characters. Zero means no
    // limit.
    if (maxChars > 0 && text.size() > maxChars - 1)
        text.resize(maxChars - 1);
    return text;
}

// Empty when the path cannot be had in full; Checker then reports the first component as missing.
std::string ProgramFolder()
{
    char path[kPathChars];
    const DWORD length = GetModuleFileNameA(nullptr, path, kPathChars);
    if (length == 0 || length >= kPathChars)
        return std::string();
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

int CheckComponentsIn(const std::string& folder, HMODULE messages, const ComponentInfo* rows,
                      std::size_t count, const ComponentErrorBox& show)
{
    Checker checker(folder, messages, show);
    for (std::size_t i = 0; i < count; ++i) {
        if (!checker.Check(rows[i]))
            return 1;
    }
    return 0;
}

int CheckComponents(HMODULE messages, const ComponentInfo* rows, std::size_t count)
{
    return CheckComponentsIn(ProgramFolder(), messages, rows, count,
                             [](const std::string& caption, const std::string& text) {
                                 // The box has no owner window, so the check can run before the
                                 // program has one. The call returns once the user has closed the
                                 // box.
                                 MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR);
                             });
}

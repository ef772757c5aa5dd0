#pragma once
// The argument set of one rendering run. The interpreter always runs with
// -dSAFER: spool files and PDF files come from outside and must not reach
// the file system or other programs.
#include <windows.h>

#include <string>
#include <vector>

namespace tamo::convserver {

class IGsDisplayHandler;

enum GsFlags : unsigned {
    kGsNoPause = 1,
    kGsBatch = 2,
    kGsSafer = 4,
};

// The interpreter's device names by number; "unknown" for any other number.
const char* GsDeviceName(int deviceType);

class CGsSettings {
public:
    // The most memory one rendering run may hold (-K): a document that asks
    // for more ends with the interpreter's error, never the server's end.
    static constexpr int kMaxInterpreterMemoryKb = 768 * 1024;
    static constexpr int kDisplayDevice = 0;
    static constexpr int kPng16mDevice = 1;
    static constexpr int kJpegDevice = 5;

    // A non-null handler selects the display device with its format.
    void SetDisplayHandler(IGsDisplayHandler* handler);
    IGsDisplayHandler* DisplayHandler() const { return m_handler; }
    // Appended after the built-in arguments; empty texts are ignored.
    void AddArg(const std::wstring& text);
    // An argument already in the ANSI code page (see GsFileArgument).
    void AddAnsiArg(const std::string& text);
    void SetResolution(int dpi) { m_resolutionDpi = dpi; }
    void SetDevice(int deviceType) { m_deviceType = deviceType; }
    void SetOutputFile(const std::wstring& path) { m_outputFile = path; }
    // kGsSafer stays set whatever is asked.
    void SetFlags(unsigned flags) { m_flags = flags | kGsSafer; }

    // The argument vector, in the ANSI code page; `displayHandle` is the
    // key the display callbacks receive. The texts stay valid until the next
    // call or the object's end.
    char** BuildArgs(int displayHandle);
    int ArgCount() const { return static_cast<int>(m_args.size()); }
    const std::vector<std::string>& Args() const { return m_args; }

private:
    std::vector<std::string> m_extraArgs;
    int m_jpegQuality = 75;
    int m_graphicsAlphaBits = 4;
    int m_textAlphaBits = 4;
    int m_resolutionDpi = 72;
    unsigned m_displayFormat = 0;
    int m_deviceType = kPng16mDevice;
    std::wstring m_outputFile;
    unsigned m_flags = kGsNoPause | kGsBatch | kGsSafer;
    IGsDisplayHandler* m_handler = nullptr;
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
};

// A file path as the interpreter should be given it: full, so that it can
// never read as an option, and in the ANSI code page (the short form when
// its characters do not all fit). Empty when no such form exists.
std::string GsFileArgument(const std::wstring& path);

}  // namespace tamo::convserver

/*
 * Collects the options of a rendering run and turns them into the argc/argv form the interpreter
 * library takes. The setters only store values; BuildArgs puts the fixed options, the
 * device-specific ones and the caller's extra arguments together, in that order. Wide texts are
 * converted to the ANSI code page on the way, and GsFileArgument prepares file paths that survive
 * this conversion.
 */
#include "convserver/ghostscript/CGsSettings.h"

#include <cstdio>

#include "convserver/ghostscript/IGsDisplayHandler.h"

namespace tamo::convserver {

namespace {

// The position is the device number: kDisplayDevice, kPng16mDevice, kJpegDevice and the TIFF range
// 7 to 14 (tiff24nc to tiffpack) all index this table, so a name inserted in the middle would
// shift them.
const char* const kDeviceNames[] = {
    "display",  "png16m",  "png256",   "png16",   "pngmono", "jpeg",     "jpeggray", "tiff24nc", "tiff12nc",
    "tiffcrle", "tiffg3",  "tiffg32d", "tiffg4",  "tifflzw", "tiffpack", "faxg3",    "faxg32d",  "faxg4",
    "bmpmono",  "bmpgray", "bmpsep1",  "bmpsep8", "bmp16",   "bmp256",   "bmp16m",   "bmp32b",   "pcxmono",
    "pcxgray",  "pcx16",   "pcx256",   "pcx24b",  "pcxcmyk", "pdfwrite", "pswrite",  "epswrite", "pxlmono",
    "pxlcolor", "bbox",    "bit",      "bitrgb",  "bitcmyk",
};
constexpr int kFirstTiffDevice = 7;
constexpr int kLastTiffDevice = 14;

// Text in the ANSI code page; `lossless` tells whether every character fit.
std::string ToAnsi(const std::wstring& text, bool* lossless = nullptr)
{
    if (lossless)
        *lossless = true;
    // The conversion call fails on a length of zero, so empty text returns early and counts as
    // lossless.
    if (text.empty())
        return {};
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, lossless ? &usedDefault : nullptr);
    std::string result(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), length,
                            nullptr, lossless ? &usedDefault : nullptr);
    if (lossless)
        *lossless = length > 0 && !usedDefault;
    return result;
}

// The format must hold exactly one %lld. The buffer has room for the prefixes used here plus a
// 64-bit number; longer text would be cut.
std::string Format(const char* format, long long value)
{
    char text[64] = {};
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

const char* GsDeviceName(int deviceType)
{
    if (deviceType < 0 || deviceType >= static_cast<int>(sizeof kDeviceNames / sizeof kDeviceNames[0]))
        return "unknown";
    return kDeviceNames[deviceType];
}

// A null handler leaves the device and format as they are. A later SetDevice replaces the display
// device but keeps the handler.
void CGsSettings::SetDisplayHandler(IGsDisplayHandler* handler)
{
    m_handler = handler;
    if (handler) {
        m_deviceType = kDisplayDevice;
        m_displayFormat = handler->DisplayFormat();
    }
}

void CGsSettings::AddArg(const std::wstring& text)
{
    if (!text.empty())
        m_extraArgs.push_back(ToAnsi(text));
}

void CGsSettings::AddAnsiArg(const std::string& text)
{
    if (!text.empty())
        m_extraArgs.push_back(text);
}

char** CGsSettings::BuildArgs(int displayHandle)
{
    m_args.clear();
    // The library skips the first entry, as a program skips its own name.
    m_args.emplace_back("notused");
    m_args.push_back(Format("-dTextAlphaBits=%lld", m_textAlphaBits));
    m_args.push_back(Format("-dGraphicAlphaBits=%lld", m_graphicsAlphaBits));
    m_args.push_back(Format("-r%lld", m_resolutionDpi));
    if (m_flags & kGsNoPause)
        m_args.emplace_back("-dNOPAUSE");
    if (m_flags & kGsBatch)
        m_args.emplace_back("-dBATCH");
    // Added whatever m_flags holds.
    m_args.emplace_back("-dSAFER");
    m_args.push_back(std::string("-sDEVICE=") + GsDeviceName(m_deviceType));
    if (m_deviceType == kDisplayDevice && m_displayFormat != 0)
        m_args.push_back(Format("-dDisplayFormat=%lld", m_displayFormat));
    else if (m_deviceType == kJpegDevice)
        m_args.push_back(Format("-dJPEGQ=%lld", m_jpegQuality));
    else if (m_deviceType >= kFirstTiffDevice && m_deviceType <= kLastTiffDevice)
        m_args.emplace_back("-dMaxStripSize=8192");
    // The string form: the 64-bit library takes the handle in no other.
    if (m_handler)
        m_args.push_back(Format("-sDisplayHandle=%lld", displayHandle));
    m_args.push_back(Format("-K%lld", kMaxInterpreterMemoryKb));
    if (!m_outputFile.empty())
        m_args.push_back("-sOutputFile=" + ToAnsi(m_outputFile));
    // Arguments are processed in order, so the extra ones, which may name input files, follow the
    // options that apply to them.
    m_args.insert(m_args.end(), m_extraArgs.begin(), m_extraArgs.end());

    // The pointers are taken only once m_args is complete, because a growing vector moves its
    // strings. ArgCount leaves out the closing null.
    m_argv.clear();
    for (std::string& arg : m_args)
        m_argv.push_back(arg.data());
    // Like a program's argv, the vector ends with a null entry.
    m_argv.push_back(nullptr);
    return m_argv.data();
}

std::string GsFileArgument(const std::wstring& path)
{
    wchar_t full[MAX_PATH * 4] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    // A result as large as the buffer or larger is the size needed, not a written path.
    if (length == 0 || length >= MAX_PATH * 4)
        return {};
    bool lossless = false;
    std::string text = ToAnsi(full, &lossless);
    if (lossless)
        return text;
    // The short form exists only for a file that is already there. If the volume keeps no short
    // names, the text still does not fit and the result is empty.
    wchar_t shortPath[MAX_PATH * 4] = {};
    const DWORD shortLength = GetShortPathNameW(full, shortPath, MAX_PATH * 4);
    if (shortLength == 0 || shortLength >= MAX_PATH * 4)
        return {};
    text = ToAnsi(shortPath, &lossless);
    return lossless ? text : std::string();
}

}  // namespace tamo::convserver

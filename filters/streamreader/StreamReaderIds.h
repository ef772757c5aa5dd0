#pragma once
// Identity of the ASF reader filter library: class id, name, merit, control
// interface, pin names, the version its users require, and the debug values.
// The version lines are also read by the library's resource script.
#define STREAMREADER_FILE_VERSION 1, 0, 0, 81
#define STREAMREADER_FILE_VERSION_TEXT "1.0.0.81"
#define STREAMREADER_PRODUCT_VERSION 1, 0, 0, 1
#define STREAMREADER_PRODUCT_VERSION_TEXT "1.0.0.1"

#ifndef RC_INVOKED
#include <windows.h>

namespace morvu::streamreader {

// {9A80E195-3BBA-4821-B18B-21BB496F80A7}
constexpr CLSID kFilterClassId = {
    0x9a80e195, 0x3bba, 0x4821, {0xb1, 0x8b, 0x21, 0xbb, 0x49, 0x6f, 0x80, 0xa7}};
constexpr wchar_t kFilterName[] = L"Morvu ASF Reader Filter";
constexpr DWORD kFilterMerit = 0x200000;  // MERIT_DO_NOT_USE: the graph never picks it on its own
constexpr wchar_t kRegisteredPinName[] = L"Output";

// {65436BD6-3434-1199-AAA4-00BB4F654821}
constexpr IID IID_IStreamReaderControl = {
    0x65436bd6, 0x3434, 0x1199, {0xaa, 0xa4, 0x00, 0xbb, 0x4f, 0x65, 0x48, 0x21}};

constexpr wchar_t kScreenPinName[] = L"skylet";
constexpr wchar_t kVideoPinName[] = L"video";
constexpr wchar_t kAudioPinName[] = L"audio";
// Connection names are read into a buffer of this many characters.
constexpr WORD kMaxConnectionNameChars = 512;
// The recording's screen stream, taken compressed through OnStreamSample.
constexpr WORD kScreenStreamNumber = 3;
// The output that gets no just-in-time decoding.
constexpr DWORD kNoJustInTimeOutput = 2;

// Reader settings and header names (the Windows Media runtime's own).
constexpr wchar_t kJustInTimeDecode[] = L"JustInTimeDecode";
constexpr wchar_t kDedicatedDeliveryThread[] = L"DedicatedDeliveryThread";
constexpr wchar_t kDurationAttribute[] = L"Duration";
constexpr wchar_t kVersionAttribute[] = L"Version";

// How long Open, Close and a seek wait for the reader's status.
constexpr DWORD kStatusWaitMs = 60000;
constexpr DWORD kStatusWaitStepMs = 10;

// Debug builds open the file named here when a filter is created.
constexpr wchar_t kDebugKey[] = L"Software\\Dunvrelco\\MorvuPlayer";
constexpr wchar_t kDebugFlagValue[] = L"AsfDebug";
constexpr char kDebugSourceValueAnsi[] = "AsfSrc";  // read in the ANSI code page
constexpr DWORD kMaxDebugSourceBytes = 1024;

constexpr char kLoggerName[] = "Morvu.StreamReader";

}  // namespace morvu::streamreader
#endif

#pragma once
// The messages the spooler hook sends the conversion server: UTF-16
// little-endian text without a terminating character, followed by one zero
// byte (n characters travel as 2n + 1 bytes).
//   "startdoc:<id>"         the job started and its spool file exists
//   "procdoc:<id>,<count>"  count more bytes arrived since the last report
//   "enddoc:<id>,<path>"    the job ended; the spool file is complete
// Each message is one write on a connection of its own to the server's named
// pipe (message mode), so the server can tell which process sent it; a
// mailslot could not, and any local process could write to it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamo::vprinter {

inline constexpr wchar_t kPrintJobPipe[] = L"\\\\.\\pipe\\zephconv";
// A server process that finds the machine's pipe taken (another user's
// server has it) takes the one of its session instead; the hook sends every
// message to the machine's and to each session's that exists. Only one job
// at a time waits for its start (the print lock is machine-wide), so a
// message reaching several servers binds to that one job only.
inline constexpr unsigned long kMaxPrintJobSessions = 64;
std::wstring SessionPipeName(unsigned long sessionId);
// The largest message the server's pipe takes, and the reader's buffer.
inline constexpr uint32_t kMaxPrintJobMessageBytes = 2048;
inline constexpr size_t kPrintJobReadBufferBytes = 4096;

enum class PrintJobEvent {
    StartDoc = 1,
    ProcDoc,
    EndDoc,
};

struct PrintJobMessage {
    PrintJobEvent event;
    std::u16string id;
    int32_t byteCount = 0;  // ProcDoc
    std::u16string path;    // EndDoc
};

// The bytes of one message, ready for one write.
std::vector<uint8_t> EncodePrintJobMessage(std::u16string_view text);
std::u16string StartDocText(std::u16string_view id);
std::u16string ProcDocText(std::u16string_view id, int32_t byteCount);
std::u16string EndDocText(std::u16string_view id, std::u16string_view path);

// The text of a received message: byteCount / 2 characters (an odd last byte
// is dropped), little-endian whatever the machine.
std::u16string DecodePrintJobMessage(const uint8_t* bytes, size_t byteCount);

// Splits a message text. False for an empty text, one without ':', an
// unknown keyword (case matters), and a "procdoc" or "enddoc" without ','
// after the keyword. The id is what lies between ':' and the last ',' (all
// after ':' for "startdoc"); the count reads like C's atoi, overflow clamped.
bool ParsePrintJobMessage(std::u16string_view text, PrintJobMessage& message);

// A job id as the hook makes them: a UUID in its 36-character string form,
// hex digits in either case, optionally in braces.
bool IsJobIdShaped(std::u16string_view id);

}  // namespace tamo::vprinter

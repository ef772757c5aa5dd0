/*
 * Encodes a message once and writes the same bytes to the base mailslot, then to one mailslot per
 * session number; a single successful write makes the send count as delivered.
 */
#include "vprinter/spooltap/MailslotClient.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vprinter/common/PrintJobMessage.h"

namespace tamo::vprinter {

namespace {

// One write on a handle opened for it alone; false when the mailslot does
// not exist or the write fails.
bool WriteTo(const std::wstring& name, const std::vector<uint8_t>& bytes, bool reportMissing)
{
    HANDLE slot = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (slot == INVALID_HANDLE_VALUE) {
        if (reportMissing)
            std::printf("CreateFile failed with %lu.\n", ::GetLastError());
        return false;
    }
    DWORD written = 0;
    // A short write counts as failure too.
    const BOOL ok = ::WriteFile(slot, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    ::CloseHandle(slot);
    return ok;
}

}  // namespace

bool SendPrintJobMessage(std::u16string_view text)
{
    const std::vector<uint8_t> bytes = EncodePrintJobMessage(text);
    // Refused before a slot is opened; a message of exactly the limit still goes out.
    if (bytes.size() > kMaxPrintJobMessageBytes)
        return false;
    bool delivered = WriteTo(kPrintJobMailslot, bytes, true);
    // WriteTo stands left of the || so that it runs for each session; with the operands swapped,
    // the first success would skip the remaining slots.
    for (unsigned long session = 0; session < kMaxPrintJobSessions; ++session)
        delivered = WriteTo(SessionMailslotName(session), bytes, false) || delivered;
    return delivered;
}

}  // namespace tamo::vprinter

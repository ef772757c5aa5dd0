#include "vprinter/spooltap/MailslotClient.h"

#include <windows.h>

#include <cstdio>

#include "vprinter/common/PrintJobMessage.h"

namespace tamo::vprinter {

bool SendPrintJobMessage(std::u16string_view text)
{
    const std::vector<uint8_t> bytes = EncodePrintJobMessage(text);
    if (bytes.size() > kMaxPrintJobMessageBytes)
        return false;
    HANDLE slot = ::CreateFileW(kPrintJobMailslot, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (slot == INVALID_HANDLE_VALUE) {
        std::printf("CreateFile failed with %lu.\n", ::GetLastError());
        return false;
    }
    DWORD written = 0;
    const BOOL ok = ::WriteFile(slot, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    ::CloseHandle(slot);
    return ok;
}

}  // namespace tamo::vprinter

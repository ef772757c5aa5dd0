#pragma once
// Sends one message to the conversion server's mailslot: one write on a
// handle opened for it alone.
#include <string_view>

namespace tamo::vprinter {

// True when the whole message was written.
bool SendPrintJobMessage(std::u16string_view text);

}  // namespace tamo::vprinter

#pragma once
// Sends one message to the conversion servers' pipes (the machine's and each
// session's that exists): one write on a connection opened for it alone.
#include <string_view>

namespace tamo::vprinter {

// True when the whole message was written to at least one of them.
bool SendPrintJobMessage(std::u16string_view text);

}  // namespace tamo::vprinter

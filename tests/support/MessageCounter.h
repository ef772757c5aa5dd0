#pragma once
// A window object of the given kind that counts the times one message comes
// to it, and leaves the message's handling as it would be otherwise.
#include <windows.h>

#include "platform/ui/Message.h"

namespace tamo::test {

template <class Window, UINT kMessage>
class MessageCounter : public Window {
public:
    MessageCounter()
    {
        this->Messages().OnMessage(kMessage, [this](tamo::ui::Message& m) {
            ++count;
            m.handled = false;
            return 0;
        });
    }

    int count = 0;
};

}  // namespace tamo::test

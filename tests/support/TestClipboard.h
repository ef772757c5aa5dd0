#pragma once
// The system clipboard's text, for tests that check what a program left there.
// Tests using it take the "clipboard" resource lock.
#include <string>

namespace tamo::test {

// The clipboard's CF_TEXT, or "(clipboard busy)" when another window holds it.
std::string ClipboardText();

// Replaces the clipboard's content with `text` as CF_TEXT.
bool SetClipboardText(const std::string& text);

}  // namespace tamo::test

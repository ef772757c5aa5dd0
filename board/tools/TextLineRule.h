#pragma once

#include <string>

// How the text tool keeps a typed text before it shows or stores it: a space
// goes in front of every carriage return, and one space ends the text unless
// it ends with one already. "ab\r\ncd" becomes "ab \r\ncd "; an empty text
// stays empty.
std::string ApplyTextLineRule(const std::string& text);

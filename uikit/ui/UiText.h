#pragma once
// Text helpers of the dialogs for texts that come from language modules and
// files beside the program, which the program does not trust as code.
//
// Platform-neutral: no windows.h.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Puts `argument` in place of the first printf conversion of `format` (such
// as "%s", "%d" or "%-8.3s"); "%%" becomes "%". Any further conversion is
// kept as written, so no format text can read arguments that are not there.
std::wstring FormatOneArgument(std::wstring_view format, std::wstring_view argument);

// The first `maxWords` whitespace-separated words of `text`; a word longer
// than `maxWordChars` is cut into pieces of that length, each a word.
inline constexpr std::size_t kMaxCaptionWords = 16;
inline constexpr std::size_t kMaxCaptionWordChars = 499;
std::vector<std::string> SplitCaptionWords(std::string_view text, std::size_t maxWords = kMaxCaptionWords,
                                           std::size_t maxWordChars = kMaxCaptionWordChars);

#pragma once
#include <cstdint>
#include <string>

// The language's name from the locale data; empty when there is none.
std::string GetLanguageDisplayName(std::uint16_t langId);

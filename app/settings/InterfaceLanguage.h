#pragma once
// The user's interface language, as the system reports it.
#include <windows.h>

LANGID GetUserUILanguage();

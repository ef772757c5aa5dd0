/*
 * Looks up a language's name in the Windows locale data, as ANSI text.
 */
#include "app/settings/LanguageName.h"

#include <windows.h>

std::string GetLanguageDisplayName(std::uint16_t langId)
{
    char name[1024];
    if (GetLocaleInfoA(MAKELCID(langId, SORT_DEFAULT), LOCALE_SLANGUAGE, name, sizeof name) == 0)
        return {};
    return name;
}

// The interface languages on offer: the program itself and the language
// modules beside it ("<program base name>*.dll" with the archive attribute).
#include <windows.h>

#include "app/settings/AppSettings.h"
#include "app/settings/LanguageName.h"
#include "platform/ui/AppModule.h"

namespace {

// The window library's current resource instance; the program module until
// the start-up has set one up.
HMODULE CurrentResourceModule()
{
    HMODULE module = tamo::ui::Module().GetResourceInstance();
    return module ? module : GetModuleHandleA(nullptr);
}

constexpr DWORD kModulePathChars = 4096;

// What the resource enumeration keeps: the last string table reported and
// the last language of it.
struct StringTableScan {
    LPSTR name = nullptr;
    char nameText[256] = {};
    LANGID language = 0;
    bool found = false;
};

BOOL CALLBACK KeepLastName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    auto* scan = reinterpret_cast<StringTableScan*>(param);
    if (IS_INTRESOURCE(name)) {
        scan->name = name;
    } else {
        lstrcpynA(scan->nameText, name, sizeof scan->nameText);
        scan->name = scan->nameText;
    }
    return TRUE;
}

BOOL CALLBACK KeepLastLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param)
{
    auto* scan = reinterpret_cast<StringTableScan*>(param);
    scan->language = language;
    scan->found = true;
    return TRUE;
}

}  // namespace

void CAppSettings::AddLanguageModule(HINSTANCE__* module, const std::string& moduleFile)
{
    if (!module)
        return;
    StringTableScan scan;
    if (!EnumResourceNamesA(module, reinterpret_cast<LPCSTR>(RT_STRING), KeepLastName,
                            reinterpret_cast<LONG_PTR>(&scan)) ||
        !scan.name)
        return;
    if (!EnumResourceLanguagesA(module, reinterpret_cast<LPCSTR>(RT_STRING), scan.name, KeepLastLanguage,
                                reinterpret_cast<LONG_PTR>(&scan)) ||
        !scan.found)
        return;
    m_languages.push_back({scan.language, GetLanguageDisplayName(scan.language), moduleFile});
}

void CAppSettings::BuildLanguageList()
{
    m_languages.clear();
    char path[kModulePathChars];
    DWORD length = GetModuleFileNameA(nullptr, path, kModulePathChars);
    if (length == 0 || length >= kModulePathChars)
        return;
    const std::string programPath(path, length);
    const std::string::size_type slash = programPath.find_last_of('\\');
    const std::string folder = programPath.substr(0, slash + 1);
    std::string baseName = programPath.substr(slash + 1);
    baseName = baseName.substr(0, baseName.find_last_of('.'));

    AddLanguageModule(CurrentResourceModule(), programPath);

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + baseName + "*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE))
            continue;
        // Resources only: nothing of the module runs.
        HMODULE module = LoadLibraryExA((folder + found.cFileName).c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (!module)
            continue;
        AddLanguageModule(module, found.cFileName);
        FreeLibrary(module);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

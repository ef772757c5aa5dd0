// Interface languages: the user's language and the module that carries it.
#include "app/settings/InterfaceLanguage.h"

#include "app/settings/AppSettings.h"
#include "platform/ui/AppModule.h"

namespace {

constexpr DWORD kModulePathChars = 4096;

// A null module means the program's own file. A path that does not fit gives an empty string, not
// a folder cut short. The backslash is kept: "C:\App\x.exe" gives "C:\App\".
std::string ProgramFolderOf(HMODULE module)
{
    char path[kModulePathChars];
    const DWORD length = GetModuleFileNameA(module, path, kModulePathChars);
    if (length == 0 || length >= kModulePathChars)
        return std::string();
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

}  // namespace

// Prefers the language of the Windows interface and falls back to the user's locale language when
// that is not to be had. The result is 0 when the version query fails.
LANGID GetUserUILanguage()
{
    OSVERSIONINFOA version = {};
    // GetVersionExA fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&version))
        return 0;
#pragma GCC diagnostic pop
    LANGID language = 0;
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5) {
        using GetLanguageFn = LANGID(WINAPI*)();
        if (HMODULE kernel = GetModuleHandleA("KERNEL32.dll")) {
            // Looked up at run time, so the program does not import the function and still starts
            // where the system lacks it.
            auto getLanguage = reinterpret_cast<GetLanguageFn>(
                reinterpret_cast<void*>(GetProcAddress(kernel, "GetUserDefaultUILanguage")));
            if (getLanguage)
                language = getLanguage();
        }
    }
    return language != 0 ? language : GetUserDefaultLangID();
}

HINSTANCE__* CAppSettings::LoadLanguageModule(LangId language) const
{
    // Counted by index because the position matters: entry 0 is answered with a module already
    // loaded, the others are loaded from their file.
    for (std::size_t i = 0; i < m_languages.size(); ++i) {
        if (m_languages[i].langId != language)
            continue;
        // The first entry is the program itself.
        if (i == 0)
            return tamo::ui::Module().GetResourceInstance();
        // Beside the program, by full path, and for its resources only: nothing
        // in a language module runs.
        const std::string path = ProgramFolderOf(nullptr) + m_languages[i].moduleFile;
        return LoadLibraryExA(path.c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    return nullptr;
}

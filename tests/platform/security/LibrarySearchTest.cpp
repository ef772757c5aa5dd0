// A library named without a folder is found in the program's folder and the
// system folder once the search is restricted, never in the current folder.
// A process of its own: the restriction holds for the rest of the process.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/security/LibrarySearch.h"

namespace {

namespace fs = std::filesystem;

// Built beside this program.
constexpr wchar_t kBesideProgram[] = L"tamo_planted_library.dll";

fs::path ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// Loads `name` by name alone; true when some file of that name was loaded.
bool LoadsByName(const wchar_t* name, DWORD flags)
{
    HMODULE library = LoadLibraryExW(name, nullptr, flags);
    if (library)
        FreeLibrary(library);
    return library != nullptr;
}

TEST(LibrarySearch, TheCurrentFolderIsNoLongerSearched)
{
    const fs::path folder =
        fs::temp_directory_path() / ("tamo-library-search-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    struct Case {
        const wchar_t* name;
        DWORD flags;
    };
    // A name of its own for each load, so no library stays loaded under it.
    const Case before[] = {{L"planted_a.dll", 0}, {L"planted_b.dll", LOAD_WITH_ALTERED_SEARCH_PATH}};
    const Case after[] = {{L"planted_c.dll", 0}, {L"planted_d.dll", LOAD_WITH_ALTERED_SEARCH_PATH}};
    for (const Case* c : {&before[0], &before[1], &after[0], &after[1]})
        fs::copy_file(ProgramFolder() / kBesideProgram, folder / c->name,
                      fs::copy_options::overwrite_existing);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    // As the system searches by default: the current folder's file is taken.
    for (const Case& c : before)
        EXPECT_TRUE(LoadsByName(c.name, c.flags)) << fs::path(c.name).string();

    EXPECT_TRUE(tamo::security::LibrarySearch::Restrict());
    for (const Case& c : after)
        EXPECT_FALSE(LoadsByName(c.name, c.flags)) << fs::path(c.name).string();
    // The program's own folder and the system folder still serve.
    EXPECT_TRUE(LoadsByName(kBesideProgram, 0));
    EXPECT_TRUE(LoadsByName(L"version.dll", 0));

    fs::current_path(previous);
    fs::remove_all(folder);
}

}  // namespace

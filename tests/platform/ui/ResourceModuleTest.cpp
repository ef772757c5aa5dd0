// The resource-module list: a language module made current is searched
// first, and what it lacks comes from the modules after it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "UiTestResources.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/Dialog.h"

namespace tamo::ui {
namespace {

// Loads a second library as data and checks that strings, dialogs, menus and accelerators are
// looked up there first and in the program after it. The library is found by replacing the file
// name in this program's path. The fixture loads it for each test but leaves the program current
// until MakeLanguageCurrent is called. The module list is shared by the whole test program, so
// teardown has to put it back.
std::wstring BesideThisProgram(const wchar_t* fileName)
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + fileName;
}

class ResourceModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mapped as data only: its resources can be read, but none of its code runs, DllMain
        // included.
        m_language = ::LoadLibraryExW(BesideThisProgram(L"ui_tests_lang.dll").c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_language, nullptr);
    }
    void TearDown() override
    {
        // The program becomes current again before the language module is removed and freed, so
        // the list never refers to an unloaded library.
        Module().SetResourceInstance(Module().GetModuleInstance());
        Module().RemoveResourceInstance(m_language);
        Module().RemoveResourceInstance(Module().GetModuleInstance());
        ::FreeLibrary(m_language);
    }
    // What the program does when it makes a language current.
    void MakeLanguageCurrent()
    {
        // The module that was current is returned here and added last, which makes it the fallback
        // for whatever the language lacks.
        HINSTANCE previous = Module().SetResourceInstance(m_language);
        Module().AddResourceInstance(m_language);
        Module().AddResourceInstance(previous);
    }

    HINSTANCE m_language = nullptr;
};

TEST_F(ResourceModules, StringsComeFromTheFirstModuleThatHasThem)
{
    EXPECT_EQ(Module().LoadString(IDS_UI_BOTH), L"Program text");
    // Only the program is searched so far, and a string that is not found comes back empty.
    EXPECT_EQ(Module().LoadString(IDS_UI_LANGUAGE_ONLY), L"");

    MakeLanguageCurrent();
    EXPECT_EQ(Module().GetResourceInstance(), m_language);
    struct Case {
        UINT id;
        const wchar_t* text;
    };
    for (const Case& c : {Case{IDS_UI_BOTH, L"Sprachtext"}, Case{IDS_UI_LANGUAGE_ONLY, L"Nur in der Sprache"},
                          Case{IDS_UI_PROGRAM_ONLY, L"Only in the program"}, Case{IDS_UI_NOWHERE, L""}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Module().LoadString(c.id), c.text);
    }
    // Each module is searched once, the current one first.
    const auto order = Module().ResourceSearchOrder();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], m_language);
    EXPECT_EQ(order[1], Module().GetModuleInstance());
}

TEST_F(ResourceModules, TemplatesMissingFromTheLanguageComeFromTheProgram)
{
    MakeLanguageCurrent();
    // The language module has no such dialog, so the search moves on and names the program as its
    // source.
    EXPECT_EQ(Module().FindResourceModule(MAKEINTRESOURCEW(IDD_UI_TEST), RT_DIALOG),
              Module().GetModuleInstance());
    Dialog dialog(IDD_UI_TEST);
    HWND hwnd = dialog.Create(nullptr);
    ASSERT_NE(hwnd, nullptr);
    dialog.DestroyWindow();
    EXPECT_EQ(Module().FindResourceModule(MAKEINTRESOURCEW(IDD_UI_MISSING), RT_DIALOG), nullptr);

    HMENU menu = Module().LoadMenu(IDR_UI_MENU);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(::GetMenuItemID(::GetSubMenu(menu, 0), 0), static_cast<UINT>(ID_UI_ALPHA));
    ::DestroyMenu(menu);
    HACCEL accelerators = Module().LoadAccelerators(IDR_UI_MENU);
    EXPECT_NE(accelerators, nullptr);
    ::DestroyAcceleratorTable(accelerators);
    // This id names no menu in either module, so the result is null.
    EXPECT_EQ(Module().LoadMenu(IDD_UI_MISSING), nullptr);
}

}  // namespace
}  // namespace tamo::ui

// Runs as one process and leaves the program's own association in the
// registry, where the "reg query" checks of this folder look at it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/startup/FileAssociation.h"

namespace {

// Registers file types through the association code, then reads the results back from
// HKEY_CLASSES_ROOT and compares them with the expected text. Reads go through one helper that
// turns a failed query into "<missing>", so an absent key differs from an empty default value. The
// tests share the real registry, so what one leaves behind is there for the next.
std::string DefaultValue(const std::string& key)
{
    char value[1024] = {};
    // In: the buffer's size in bytes; a longer value fails the query and also reads as
    // "<missing>".
    LONG size = sizeof value;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value, &size) != ERROR_SUCCESS)
        return "<missing>";
    return value;
}

std::string ModulePath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

TEST(FileAssociation, RegistersBothTypesWithQuotedProgramPath)
{
    // Something else owned the ProgID before: its description gives way.
    CFileAssociation previous;
    previous.SetProgId(kDocumentProgId);
    previous.SetDescription("Some other program");
    previous.Register();

    const std::string program = "C:\\Program Files\\Tamo Presenter\\TamoPresenter.exe";
    RegisterFileAssociations(program);
    RegisterFileAssociations(program);  // a second start changes nothing

    const std::string command = "\"C:\\Program Files\\Tamo Presenter\\TamoPresenter.exe\" \"%1\"";
    EXPECT_EQ(DefaultValue(".WBX"), kDocumentProgId);
    EXPECT_EQ(DefaultValue(".RVZ"), kDocumentProgId);
    EXPECT_EQ(DefaultValue(".WBX\\shell\\open\\command"), command);
    EXPECT_EQ(DefaultValue(".RVZ\\shell\\open\\command"), command);
    // Empty, not "<missing>": the key remains but the earlier description is blanked.
    EXPECT_EQ(DefaultValue(kDocumentProgId), "");
    EXPECT_EQ(DefaultValue(std::string(kDocumentProgId) + "\\DefaultIcon"),
              "\"C:\\Program Files\\Tamo Presenter\\TamoPresenter.exe\",0");
    EXPECT_EQ(DefaultValue(std::string(kDocumentProgId) + "\\shell\\open\\command"), command);
}

TEST(FileAssociation, EmptyFieldsWriteNothing)
{
    const std::string key = ".TAMOTEST";
    // Leftovers of an aborted run, such as a command subkey, would break the "<missing>" check
    // below.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    CFileAssociation association;
    // Given without a dot, yet found under ".TAMOTEST".
    association.SetExtension("TAMOTEST");
    association.SetProgId("TamoTest.Document");
    EXPECT_TRUE(association.Register());
    EXPECT_EQ(DefaultValue(key), "TamoTest.Document");
    EXPECT_EQ(DefaultValue(key + "\\shell\\open\\command"), "<missing>");
    EXPECT_EQ(DefaultValue("TamoTest.Document\\DefaultIcon"), "<missing>");

    association.Clear();
    // With all fields cleared, registering still counts as success.
    EXPECT_TRUE(association.Register());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "TamoTest.Document");
}

TEST(FileAssociation, RunningProgramRegistersItself)
{
    // Without an argument the path is that of the running executable, here the test itself.
    RegisterFileAssociations();
    EXPECT_EQ(DefaultValue(".RVZ\\shell\\open\\command"), "\"" + ModulePath() + "\" \"%1\"");
}

}  // namespace

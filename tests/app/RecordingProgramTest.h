#pragma once
// The program staged with the test capture devices and recording from its
// main dialog; shared by the recording end-to-end tests.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "ProgramTestFixture.h"
#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "tests/fixtures/capture/RegisterTestSources.h"

namespace tamo::test {

class RecordingProgramTest : public BoardProgramTest {
protected:
    // A staged program whose settings choose the test tone (and the test
    // camera) and name the recordings "lesson?.RVZ" in its folder.
    void StageWithTestDevices(const wchar_t* name, bool camera)
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        const HRESULT registered = testsources::RegisterTestSources(TAMO_FIXTURES_DIR);
        CoUninitialize();
        ASSERT_EQ(registered, S_OK);
        m_folder = FreshFolder(name);
        StageProgram(m_folder);
        for (const wchar_t* profile : {L"tamo.prx", L"tamo_na.prx", L"tamo_nv.prx"})
            ASSERT_TRUE(CopyInto((std::filesystem::path(ProgramPath()).parent_path() / profile).wstring(),
                                 m_folder, profile))
                << "the build puts the recording profiles beside the program";
        CAppSettings settings;
        settings.SetDefaults();
        settings.m_programFolder = Narrow(m_folder);
        settings.m_audioEnabled = true;
        settings.m_audioDevice = L"Tamo Test Tone";
        settings.m_cameraEnabled = camera;
        settings.m_videoDevice = camera ? L"Tamo Test Camera" : L"";
        settings.m_videoWidth = 320;
        settings.m_videoHeight = 240;
        settings.m_recordNamePattern = m_folder + L"lesson?.RVZ";
        settings.Save();
    }

    // Exit, declining to keep a modified board.
    void Exit()
    {
        driver::PostCommand(m_dialog, ID_APP_EXIT);
        HWND box = nullptr;
        Eventually(
            [&] {
                box = FindWindowExW(nullptr, nullptr, L"#32770", L"TamoPresenter");
                while (box && (box == m_dialog || !GetDlgItem(box, IDNO)))
                    box = FindWindowExW(nullptr, box, L"#32770", L"TamoPresenter");
                return box != nullptr;
            },
            3000);
        if (box)
            driver::PressButton(box, IDNO);
        EXPECT_EQ(ExitCode(*m_program), 57665u);
    }

    bool Visible(int id) const { return driver::ReadControl(m_dialog, id).visible; }

    // No command failed: an error box would name the failure.
    void ExpectNoErrorBox()
    {
        if (HWND box = driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", 200)) {
            ADD_FAILURE() << "error box: " << Narrow(driver::ReadControl(box, IDC_ERROR_MESSAGE).text);
            for (const std::string& line : m_program->DebugLines())
                std::printf("%s", line.c_str());
            driver::PressButton(box, IDOK);
        }
    }

    void Mouse(UINT message, WPARAM keys, int x, int y)
    {
        PostMessageW(m_canvas, message, keys, static_cast<LPARAM>(MAKELONG(x, y)));
    }
};

}  // namespace tamo::test

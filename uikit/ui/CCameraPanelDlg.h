#pragma once
// The camera-control panel (template 456, carried by language modules). Its
// buttons post their number to the companion program's window "TamoCom";
// the captions can be replaced by the words of "define.ini" in the program
// folder.
#include <windows.h>

#include <string>

#include "platform/ui/Dialog.h"

inline constexpr char kCameraCompanionTitle[] = "TamoCom";
inline constexpr UINT kCameraCompanionMessage = 0xE601;
inline constexpr char kCameraCaptionsFile[] = "define.ini";
// More of the file than 16 captions can need is not read.
inline constexpr DWORD kMaxCaptionsFileBytes = 64 * 1024;

class CCameraPanelDlg : public tamo::ui::Dialog {
public:
    // `programFolder` ends with a backslash.
    explicit CCameraPanelDlg(std::string programFolder);

private:
    void LoadCaptions();

    std::string m_programFolder;
};

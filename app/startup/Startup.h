#pragma once
// The main program's run routine and the start-up steps it is made of.
#include <windows.h>

#include <functional>
#include <string>

class CAppSettings;

// Registers ".WBX" and ".RVZ" as files opened by this program.
void RegisterFileTypes();

// Lets new board pages take their name, colours and size from the settings
// object and the screen rectangle, as they stand when each page is made.
void InstallPageDefaults();

// Lets background pictures decode and draw their files with the picture
// kit; until it runs every picture loads as no picture.
void InstallPictureDecoder();

// Chooses the interface language (the stored one, else the user's) and makes
// its module the resource module, with the previous module searched after
// it. Returns the language chosen.
LANGID ApplyInterfaceLanguage(const CAppSettings& settings);

// What a command line asks the main dialog to open.
enum class CommandLineFile { None, BoardFile, Recording, TooLong };
struct CommandLineRequest {
    CommandLineFile kind = CommandLineFile::None;
    std::string path;  // unquoted
};
// One pair of enclosing quotes is removed, then the extension decides,
// without regard to case: ".WBX" a board file, ".RVZ" a recording.
CommandLineRequest ParseCommandLine(const char* commandLine);

class CBackgroundUpdateCheck;

// Begins the update check against the update server of the settings, its
// question and dialog owned by `owner`; `ended` is told, on the window's
// thread, whether the program goes on (false only when an installer was
// started and the program must end). False when no check began (no server,
// or no worker could be made): the program goes on at once.
bool BeginUpdateCheck(CBackgroundUpdateCheck& check, HWND owner, std::function<void(bool goOn)> ended);

// Creates the main dialog, hands it the command line's file and runs the
// message loop; the exit code of the loop, 0 when the dialog cannot be made.
int Run(const char* commandLine, int showCommand);

/*
 * Maps error codes to the English sentences shown to the user, through one constant table searched
 * from the top. Entries are matched by their code and not by position, because the numbers have a
 * gap: 26008 is followed by 26011, which sits tenth in the table. A code added to the header needs
 * an entry here as well; without one the program still compiles, and the lookup returns null for
 * that code.
 */
#include "board/stream/ApErrorCodes.h"

namespace {

// One row of the table. It is a plain aggregate of a number and a literal, so the whole table can
// be constexpr and is ready before any code runs, with no start-up order to mind.
struct CodeText {
    int32_t code;
    const char* text;
};

// Texts as the user has always seen them, spacing and wording included.
constexpr CodeText kTexts[] = {
    {kErrSystemInternal, "System internal error.  Please contact with technical support for help."},
    {kErrIncorrectType,
     "Incorrect type when deserializing data.  This is system internal error.  Please contact with technical "
     "support."},
    {kErrStringTooLarge, "String is too large to serialize."},
    {kErrStringLengthMismatch, "String length is not matched as serialized."},
    {kErrInvalidImageFormat,
     "Failed to load image due to invalid file format.  Please check the file format and try again."},
    {kErrInvalidBoardFile, "Invalid Board File format.  Program cannot load this file."},
    {kErrInvalidSavePath,
     "The file name or path is not valid.  Please specify another file and try saving again."},
    {kErrOpenPathNotFound,
     "The specified file name and path is not found.  Please specify another file and try opening again."},
    {kErrInvalidBoardFileFormat, "Invalid Board File format."},
    {kErrNoAudioDevice,
     "No audio device detected.  Please make sure a audio device such as sound card is properly installed."},
    {kErrNoAudioSource,
     "No audio device is specified.  Please specify a audio source device in Preference page."},
    {kErrNoVideoSource,
     "No video device is specified.  Please specify a video source device in Preference page."},
    {kErrReplayDirectShow,
     "Error occurred when replaying due to DirectShow failure. Please contact with technical support."},
    {kErrReplayNotOpened, "Replay file is not opened yet.  Please contact with technical support."},
    {kErrReplayInvalidFormat,
     "Cannot open replay due to invalid file format.  Please check the file format or contact with technical "
     "support."},
    {kErrOfficeImportFailed,
     "Failed to import Microsoft Office file.  The file may be corrupted or the format is invalid."},
    {kErrImportFileMissing, "Import file doesn't exist."},
    {kErrMediaSaveFailed, "Failed to save media file.  Please try again."},
    {kErrAlreadyRunning, "There's already another one TamoPresenter running now."},
    {kErrHelpFileMissing, "Help file doesn't exist."},
    {kErrReplayIncompatible,
     "Cannot replay this file.  The rvz file is not compatible to this version of application."},
    {kErrCutTooMuch, "Cut too much.  Please shorten the cut range."},
    {kErrNoPrinter, "No printer is installed.  Please install a printer and try again."},
    {kErrFolderNotCreated,
     "Cannot create the folder for the recording.  Please choose another saved file name in the Recording "
     "page of Preference."},
    {kErrConvertServerMissing,
     "The document conversion server is not installed or not registered.  Please reinstall the application."},
    {kErrPrintFailed, "The document could not be printed.  Please check the printer and try again."},
    {kErrScreenServerUnreachable,
     "The screen capture server could not be started or reached, so the screen cannot be recorded.  Please "
     "restart TamoPresenter and try again."},
    {kErrScreenServerImpostor,
     "Another program answered in place of the screen capture server and was sent nothing.  Please close "
     "other programs, restart TamoPresenter and try again."},
    {kErrScreenServerRefusedKey,
     "The screen capture server did not accept this program's key.  Please restart TamoPresenter and try "
     "again."},
    {kErrBoardTooLarge,
     "The board is too large to be opened again.  Please remove some pages or pictures and try again."},
};

}  // namespace

// The returned pointer is to a string literal: it stays valid for the whole run, and the caller
// must not free it.
const char* ApErrorText(int32_t code)
{
    // A plain scan is enough for 30 rows. If a code stood in two rows, the first would win.
    for (const CodeText& entry : kTexts) {
        if (entry.code == code)
            return entry.text;
    }
    // Reached for numbers in the gap, such as 26009, as well as for those outside the range, so a
    // caller must test for null before using the text.
    return nullptr;
}

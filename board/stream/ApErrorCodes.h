#pragma once
// Codes of CApException: string-table ids whose texts the error dialog shows.
// The resource scripts carry the same numbers and texts.

#include <cstdint>

constexpr int32_t kErrSystemInternal = 26000;
constexpr int32_t kErrIncorrectType = 26001;
constexpr int32_t kErrStringTooLarge = 26002;
constexpr int32_t kErrStringLengthMismatch = 26003;
constexpr int32_t kErrInvalidImageFormat = 26004;
constexpr int32_t kErrInvalidBoardFile = 26005;
constexpr int32_t kErrInvalidSavePath = 26006;
constexpr int32_t kErrOpenPathNotFound = 26007;
constexpr int32_t kErrInvalidBoardFileFormat = 26008;
constexpr int32_t kErrNoAudioDevice = 26011;
constexpr int32_t kErrNoAudioSource = 26012;
constexpr int32_t kErrNoVideoSource = 26013;
constexpr int32_t kErrReplayDirectShow = 26014;
constexpr int32_t kErrReplayNotOpened = 26015;
constexpr int32_t kErrReplayInvalidFormat = 26016;
constexpr int32_t kErrOfficeImportFailed = 26017;
constexpr int32_t kErrImportFileMissing = 26018;
constexpr int32_t kErrMediaSaveFailed = 26019;
constexpr int32_t kErrAlreadyRunning = 26020;
constexpr int32_t kErrHelpFileMissing = 26021;
constexpr int32_t kErrReplayIncompatible = 26022;
constexpr int32_t kErrCutTooMuch = 26023;
// Failures that name their cause and the user's way out.
constexpr int32_t kErrNoPrinter = 26024;
constexpr int32_t kErrFolderNotCreated = 26025;
constexpr int32_t kErrConvertServerMissing = 26026;
constexpr int32_t kErrPrintFailed = 26027;
constexpr int32_t kErrScreenServerUnreachable = 26028;
constexpr int32_t kErrScreenServerImpostor = 26029;
constexpr int32_t kErrScreenServerRefusedKey = 26030;
constexpr int32_t kErrBoardTooLarge = 26031;

// The user-facing text of a code (UTF-8), or nullptr for a number that is
// not one of the codes above.
const char* ApErrorText(int32_t code);

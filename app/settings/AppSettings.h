#pragma once
// The main program's settings: folders, interface language, pen colours and
// widths, page defaults, capture devices, camera frame size, the recording
// file-name pattern and the recent board files. One global instance, read
// once at start (Load) and written whole after every change (Save), on the
// user-interface thread only.
//
// The file form (tagged values in raw DEFLATE) is platform-neutral; loading,
// saving, the defaults and the device checks stand on Windows.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

struct TaggedStream;
struct HINSTANCE__;  // HMODULE without windows.h

using LangId = std::uint16_t;
using ColorRef = std::uint32_t;  // 0x00BBGGRR, as COLORREF

struct LanguageEntry {
    LangId langId = 0;
    std::string name;        // from the locale data, or empty
    std::string moduleFile;  // full path for the program, bare file name otherwise
};

class CAppSettings {
public:
    static constexpr std::size_t kMaxRecentFiles = 5;
    static constexpr std::size_t kPenColorSlots = 4;
    static constexpr std::size_t kPenWidthSlots = 3;
    // Digit places of the recording pattern that count; further '?' stay '0'.
    static constexpr int kMaxCounterPlaces = 9;
    // What the program can work with; a value read from the file outside
    // these keeps the field's previous value.
    static constexpr std::uint32_t kMinPenWidth = 1;
    static constexpr std::uint32_t kMaxPenWidth = 10;
    static constexpr std::int32_t kMinVideoSide = 16;
    static constexpr std::int32_t kMaxVideoSide = 4096;
    static constexpr std::int32_t kMinAnnotationTimerMs = 1000;
    static constexpr std::int32_t kMaxAnnotationTimerMs = 3600 * 1000;
    static constexpr std::size_t kMaxPageNameChars = 256;
    static constexpr std::size_t kMaxPathChars = 1024;

    // Defaults, then the settings file "setting.ini" from the user's data
    // folder, or when it has none yet from beside the program (older
    // installations), then the device checks. The screen server's password
    // is not read here (ScreenServerPassword).
    // Nothing that reading raises leaves it; a device enumeration that fails
    // turns the device switches off.
    void Load();
    // Writes the whole object to "setting.ini" in the user's data folder
    // through a temporary file that replaces it in one step, so a failed save
    // keeps the previous file.
    // Failures are not reported.
    void Save() const;
    void SetDefaults();

    // The screen server's password, read from its sealed file (made there
    // on first use) the first time it is asked for. Reading it loads the
    // system's crypto libraries, which a start does not wait for.
    const std::string& ScreenServerPassword();

    // Moves `path` to the front (byte-exact match), keeping at most five.
    void AddRecentFile(std::string path);

    // The pattern with its '?' places replaced by the lowest counter value
    // whose file does not exist (the last '?' is the lowest digit); the pattern
    // itself when it has no '?'. Throws CApException when every name exists
    // (a pattern without '?': when that file exists), rather than hand back a
    // file that recording would overwrite.
    std::wstring NextRecordingFileName() const;
    std::wstring NextRecordingFileName(const std::function<bool(const std::wstring&)>& fileExists) const;

    // Keep the stored device when present, otherwise take the first device of
    // the category and switch it on; no device switches it off. Enumeration
    // failures propagate as the recording kernel's exceptions.
    void CheckAudioDevice();
    void CheckVideoDevice();

    // Interface languages on offer: the program first, then its language modules.
    void BuildLanguageList();
    void AddLanguageModule(HINSTANCE__* module, const std::string& moduleFile);
    // The module of the first listed language equal to `language`, loaded for
    // its resources only and kept loaded; null when none is listed.
    HINSTANCE__* LoadLanguageModule(LangId language) const;

    // Tag 55 and the settings body. Read fills the fields in file order and
    // leaves those after a failure as they were; a value out of the limits
    // above leaves its field as it was.
    TaggedStream& Write(TaggedStream& stream) const;
    TaggedStream& Read(TaggedStream& stream);

    // The file form: the tagged record inside one raw DEFLATE stream.
    // ReadCompressed throws CApException on damaged data.
    void WriteCompressed(std::ostream& target) const;
    void ReadCompressed(std::istream& source);

    std::vector<LanguageEntry> m_languages;
    std::string m_programFolder;  // with trailing backslash
    // The user's writable state (UserDataFolder.h), with trailing backslash;
    // the program's folder when that is unknown.
    std::string m_dataFolder;
    LangId m_languageId = 0;  // 0: the user's interface language
    std::string m_templateFolder;
    std::string m_movieFolder;
    std::string m_captureFolder;
    std::uint32_t m_widthSampleWidth = 0;
    std::uint32_t m_widthSampleHeight = 0;
    ColorRef m_widthSampleColor = 0;
    ColorRef m_penColors[kPenColorSlots] = {};
    std::uint32_t m_penWidths[kPenWidthSlots] = {};
    ColorRef m_pageColor = 0;
    ColorRef m_keyColor = 0;
    std::wstring m_pageName;
    std::vector<std::string> m_recentFiles;  // most recent first
    bool m_audioEnabled = false;
    bool m_cameraEnabled = false;
    std::wstring m_audioDevice;  // capture devices' friendly names; empty: none
    std::wstring m_videoDevice;
    std::wstring m_recordNamePattern;  // each '?' is one decimal digit place
    std::int32_t m_videoWidth = 0;
    std::int32_t m_videoHeight = 0;
    std::int32_t m_pageLimit = 0;
    std::int32_t m_fullPressure = 0;
    std::int32_t m_annotationTimerMs = 0;
    // For the local screen-capture server; kept in its own sealed file, not
    // in the settings file (see ScreenServerPassword.h); empty until first
    // asked for. Never logged.
    std::string m_screenServerPassword;
    // Scheme, host and port of the update server ("http://host:port"); empty:
    // no update check. Kept in "update.ini" beside the program, section
    // [Update], key Server, since the settings file's form is fixed.
    std::string m_updateServer;
};

// The choice of the device checks, given the friendly names present now.
void ChooseCaptureDevice(const std::vector<std::wstring>& present, std::wstring& storedName, bool& enabled);

// The pattern with its '?' places filled from `number`, lowest digit last.
std::wstring ExpandRecordNamePattern(const std::wstring& pattern, std::uint64_t number);

// The frame sizes of a camera ascending by width, then height, each once.
void SortVideoSizes(std::vector<std::pair<std::int32_t, std::int32_t>>& sizes);

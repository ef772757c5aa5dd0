#pragma once
// Which of the main dialog's commands are enabled, shown and selected, as a
// pure function of the program's state. The dialog fills a ProgramState at
// every idle pass and applies the answers to its buttons and menus, so the
// rules can be checked without windows.
#include <cstdint>
#include <span>

enum class MainMode { Board = 0, Window = 1, CaptureScreen = 2, Replay = 3 };

struct ProgramState {
    MainMode mode = MainMode::Board;
    bool recording = false;
    bool recordingUsesCamera = false;
    bool recordingPaused = false;
    bool cameraEnabled = false;
    bool windows5OrLater = true;
    // A slide-show window ("screenClass") exists.
    bool slideShowRunning = false;
    int32_t pageCount = 1;
    int32_t pageLimit = 0;
    bool canUndo = false;
    int32_t zoom = 1;
    int toolId = 0;
    int penId = 0;
    int colorSlot = 0;
    int widthSlot = 0;
};

class CommandState {
public:
    explicit CommandState(const ProgramState& state) : m_state(state) {}

    // Ids that are not governed are always enabled and shown.
    bool IsEnabled(unsigned id) const;
    bool IsVisible(unsigned id) const;
    // The pen and tool buttons, the colour and width slots, the pause and
    // magnifier buttons.
    bool IsSelected(unsigned id) const;

    // The ids whose state the dialog applies at every idle pass.
    static std::span<const unsigned> GovernedIds();
    // The buttons that show a selected state for the tool or the pen.
    static std::span<const unsigned> SelectableIds();

private:
    ProgramState m_state;
};

#pragma once
// The command-state updater: a table of governed command ids, each with an
// enabled, a visible and a checked state, applied to the child controls of
// registered windows and to the items of registered menus (usually at idle),
// and to a popup menu as it opens. Chained first into a window's message
// map, it can swallow an accelerator whose command is disabled.
#include <windows.h>

#include <map>
#include <vector>

#include "platform/ui/Message.h"

namespace tamo::ui {

// Where a governed id's state is applied.
enum UpdateTarget : unsigned {
    kUpdateChildWindow = 1,
    kUpdateMenu = 2,
};

enum class AcceleratorBlocking { Off, DisabledCommands };

class CommandStateUpdater {
public:
    // Every governed id starts enabled, visible and unchecked.
    void Govern(UINT id, unsigned targets);
    bool IsGoverned(UINT id) const { return m_states.count(id) != 0; }

    // Setters on an id that is not governed do nothing.
    void Enable(UINT id, bool enabled);
    void Show(UINT id, bool visible);
    void Check(UINT id, bool checked);
    bool IsEnabled(UINT id) const;
    bool IsVisible(UINT id) const;
    bool IsChecked(UINT id) const;

    void AddChildWindowContainer(HWND parent);
    void RemoveChildWindowContainer(HWND parent);
    void AddMenu(HMENU menu);
    void RemoveMenu(HMENU menu);
    void SetAcceleratorBlocking(AcceleratorBlocking blocking) { m_blocking = blocking; }

    // Applies the table to the child controls of every container (enabled and
    // shown state; checked state for buttons). Only changes are written, so a
    // pass at every idle time causes no flicker.
    void UpdateChildWindows() const;
    // Applies the table to the items of every registered menu and its sub-menus.
    void UpdateMenus() const;
    void UpdateMenu(HMENU menu) const;

    // For the owner's message map: applies the table to a popup menu as it
    // opens (WM_INITMENUPOPUP, passed on afterwards), and swallows WM_COMMAND
    // from an accelerator for a disabled id when blocking is on. True when
    // the message must go no further.
    bool ProcessWindowMessage(Message& message);

private:
    struct State {
        unsigned targets = 0;
        bool enabled = true;
        bool visible = true;
        bool checked = false;
    };

    std::map<UINT, State> m_states;
    std::vector<HWND> m_containers;
    std::vector<HMENU> m_menus;
    AcceleratorBlocking m_blocking = AcceleratorBlocking::Off;
};

}  // namespace tamo::ui

/*
 * Holds the wanted enabled, visible and checked state per command id and applies it to controls
 * and menus. The setters only record a state, and only for ids that Govern has introduced.
 * UpdateChildWindows and UpdateMenus carry the states over to the registered windows and menus,
 * and a WM_INITMENUPOPUP passed to ProcessWindowMessage updates that popup as it opens. The same
 * handler can also swallow accelerator commands whose id is disabled.
 */
#include "platform/ui/CommandStateUpdater.h"

#include <algorithm>

namespace tamo::ui {

namespace {

bool IsCheckableButton(HWND control)
{
    wchar_t className[16] = {};
    if (!::GetClassNameW(control, className, 16) || ::lstrcmpiW(className, L"Button") != 0)
        return false;
    // Push buttons and group boxes are of class Button too, so the type bits of the style decide.
    switch (::GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return true;
        default:
            return false;
    }
}

}  // namespace

void CommandStateUpdater::Govern(UINT id, unsigned targets)
{
    // Repeated calls add targets and leave the recorded states as they are.
    m_states[id].targets |= targets;
}

void CommandStateUpdater::Enable(UINT id, bool enabled)
{
    auto state = m_states.find(id);
    if (state != m_states.end())
        state->second.enabled = enabled;
}

void CommandStateUpdater::Show(UINT id, bool visible)
{
    auto state = m_states.find(id);
    if (state != m_states.end())
        state->second.visible = visible;
}

void CommandStateUpdater::Check(UINT id, bool checked)
{
    auto state = m_states.find(id);
    if (state != m_states.end())
        state->second.checked = checked;
}

bool CommandStateUpdater::IsEnabled(UINT id) const
{
    auto state = m_states.find(id);
    // An id without an entry counts as enabled and visible but not as checked, so the accelerator
    // test below lets ungoverned commands through.
    return state == m_states.end() || state->second.enabled;
}

bool CommandStateUpdater::IsVisible(UINT id) const
{
    auto state = m_states.find(id);
    return state == m_states.end() || state->second.visible;
}

bool CommandStateUpdater::IsChecked(UINT id) const
{
    auto state = m_states.find(id);
    return state != m_states.end() && state->second.checked;
}

void CommandStateUpdater::AddChildWindowContainer(HWND parent)
{
    if (parent && std::find(m_containers.begin(), m_containers.end(), parent) == m_containers.end()) {
        m_containers.push_back(parent);
    }
}

void CommandStateUpdater::RemoveChildWindowContainer(HWND parent)
{
    m_containers.erase(std::remove(m_containers.begin(), m_containers.end(), parent), m_containers.end());
}

void CommandStateUpdater::AddMenu(HMENU menu)
{
    if (menu && std::find(m_menus.begin(), m_menus.end(), menu) == m_menus.end())
        m_menus.push_back(menu);
}

void CommandStateUpdater::RemoveMenu(HMENU menu)
{
    m_menus.erase(std::remove(m_menus.begin(), m_menus.end(), menu), m_menus.end());
}

void CommandStateUpdater::UpdateChildWindows() const
{
    for (HWND parent : m_containers) {
        // Handles of destroyed windows stay in the list and are passed over.
        if (!::IsWindow(parent))
            continue;
        for (const auto& [id, state] : m_states) {
            if (!(state.targets & kUpdateChildWindow))
                continue;
            HWND control = ::GetDlgItem(parent, static_cast<int>(id));
            if (!control)
                continue;
            // Each property is written only when it differs, which spares needless repainting.
            if ((::IsWindowEnabled(control) != FALSE) != state.enabled)
                ::EnableWindow(control, state.enabled);
            // The style bit is read because IsWindowVisible also answers false when a parent is
            // hidden, which would make a shown control look hidden.
            const bool visible = (::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
            if (visible != state.visible)
                ::ShowWindow(control, state.visible ? SW_SHOWNOACTIVATE : SW_HIDE);
            if (IsCheckableButton(control)) {
                // An indeterminate three-state button matches neither value, so it is set to one
                // of the two.
                const WPARAM check = state.checked ? BST_CHECKED : BST_UNCHECKED;
                if (static_cast<WPARAM>(::SendMessageW(control, BM_GETCHECK, 0, 0)) != check) {
                    ::SendMessageW(control, BM_SETCHECK, check, 0);
                }
            }
        }
    }
}

// The visible state has no effect on menu items; only enabled and checked are applied.
void CommandStateUpdater::UpdateMenu(HMENU menu) const
{
    const int count = ::GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        // GetMenuItemID gives no command id for an entry that opens a submenu, so the entry itself
        // is left alone and the items below it are updated.
        if (HMENU subMenu = ::GetSubMenu(menu, position)) {
            UpdateMenu(subMenu);
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, position);
        auto state = m_states.find(id);
        if (state == m_states.end() || !(state->second.targets & kUpdateMenu))
            continue;
        ::EnableMenuItem(menu, static_cast<UINT>(position),
                         MF_BYPOSITION | (state->second.enabled ? MF_ENABLED : MF_GRAYED));
        ::CheckMenuItem(menu, static_cast<UINT>(position),
                        MF_BYPOSITION | (state->second.checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

void CommandStateUpdater::UpdateMenus() const
{
    for (HMENU menu : m_menus) {
        if (::IsMenu(menu))
            UpdateMenu(menu);
    }
}

bool CommandStateUpdater::ProcessWindowMessage(Message& m)
{
    if (m.id == WM_INITMENUPOPUP) {
        // Works for a popup that opens whether or not AddMenu has registered it.
        UpdateMenu(reinterpret_cast<HMENU>(m.wParam));
        m.handled = false;  // the owner may have more to do with the popup
        return false;
    }
    // An accelerator sends WM_COMMAND with notification code 1 and no control.
    if (m.id == WM_COMMAND && m_blocking == AcceleratorBlocking::DisabledCommands && HIWORD(m.wParam) == 1 &&
        m.lParam == 0 && !IsEnabled(LOWORD(m.wParam))) {
        // Reported as handled with result 0. With id 101 disabled, wParam 0x00010065 gets here:
        // its high word is 1 and its low word 101.
        m.result = 0;
        m.handled = true;
        return true;
    }
    return false;
}

}  // namespace tamo::ui

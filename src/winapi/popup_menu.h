// Pop-up menus with command ids. Tracking runs a nested loop until the user picks an item,
// clicks elsewhere or any window receives WM_CANCELMODE for default processing (a page
// posts that to itself to close its menu when the drive list changes).
#pragma once

#include <string>
#include <vector>

#include "winapi/geometry.h"
#include "winapi/win_types.h"

namespace kov {

class CPopupMenu {
public:
    void AppendItem(UINT id, const std::string& text, bool enabled = true) {
        m_items.push_back(Item{id, text, enabled, false});
    }
    void AppendSeparator() { m_items.push_back(Item{0, {}, false, true}); }
    bool IsEmpty() const { return m_items.empty(); }

    // Opens the menu at a screen point, aligned by flags (TPM_*). With TPM_RETURNCMD the
    // chosen id is returned (0 for none); otherwise the choice is posted to owner as
    // WM_COMMAND with the id, and the answer is whether an item was chosen.
    UINT Track(UINT flags, const Point& screenPos, WindowHandle owner);

private:
    struct Item {
        UINT id = 0;
        std::string text;
        bool enabled = true;
        bool separator = false;
    };
    std::vector<Item> m_items;
};

// Closes the menu being tracked, if any. Answers whether one was open.
bool CancelActivePopupMenu();
bool IsPopupMenuActive();

}  // namespace kov

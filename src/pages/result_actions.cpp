/*
 * Keeps every heap-allocated PageCommand posted to the main window in a mutex-guarded map from
 * record to target window. An entry lives from just before the post until the receiving handler
 * takes the record, so records whose target window is destroyed first can still be found and
 * freed.
 */
#include "pages/result_actions.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "drives/udisk_info_list.h"
#include "resources/resource_ids.h"
#include "winapi/controls.h"
#include "winapi/main_window_handle.h"
#include "winapi/window.h"

namespace kov {

namespace {

// Records posted and not yet taken, with the window each was posted to.
std::mutex g_inFlightMutex;
// A function-local static, so the map exists on first use whatever the order of static
// initialisation.
std::unordered_map<const PageCommand*, WindowHandle>& InFlight() {
    static std::unordered_map<const PageCommand*, WindowHandle> records;
    return records;
}

}  // namespace

bool PostPageCommand(WindowHandle sender, const PageCommand& command) {
    auto record = std::make_unique<PageCommand>(command);
    // The target is read once, so the map entry and the post name the same window.
    const WindowHandle target = g_hMainWnd;
    {
        std::lock_guard<std::mutex> lock(g_inFlightMutex);
        // Registered before posting, because the handler may take the record as soon as the
        // message is posted; an entry added after that could outlive the record.
        InFlight()[record.get()] = target;
    }
    if (PostMessage(target, WM_PAGE_COMMAND, sender, reinterpret_cast<LPARAM>(record.get()))) {
        // The queue now holds the pointer, so the unique_ptr lets go. If the post fails, the entry
        // is removed below and the record is freed on return.
        record.release();
        return true;
    }
    std::lock_guard<std::mutex> lock(g_inFlightMutex);
    InFlight().erase(record.get());
    return false;
}

std::unique_ptr<PageCommand> TakePageCommand(LPARAM lParam) {
    auto* record = reinterpret_cast<PageCommand*>(lParam);
    // A zero lParam touches no entry and yields an empty pointer.
    if (record) {
        std::lock_guard<std::mutex> lock(g_inFlightMutex);
        InFlight().erase(record);
    }
    return std::unique_ptr<PageCommand>(record);
}

std::size_t FreePageCommandsTo(WindowHandle target) {
    // While the window exists its queue may still deliver the records, so none is freed.
    if (IsWindow(target))
        return 0;  // it may still take them
    std::vector<const PageCommand*> stranded;
    {
        std::lock_guard<std::mutex> lock(g_inFlightMutex);
        for (auto it = InFlight().begin(); it != InFlight().end();) {
            if (it->second == target) {
                stranded.push_back(it->first);
                it = InFlight().erase(it);
            } else {
                ++it;
            }
        }
    }
    // The records are deleted only after the lock is released.
    for (const PageCommand* record : stranded)
        delete record;
    return stranded.size();
}

bool PostShowReady(WindowHandle sender) {
    PageCommand command;
    command.command = PAGECMD_SHOW_READY;
    return PostPageCommand(sender, command);
}

PageCommand RetestCommand(char letter) {
    PageCommand command;
    // A zero letter skips the lookup and leads to the ready page.
    const UDiskInfo* drive = letter ? UDiskInfoList::Instance().FindByLetter(letter) : nullptr;
    if (drive) {
        command.command = PAGECMD_START_CHECK;
        command.letter = drive->letter;
    } else {
        command.command = PAGECMD_SHOW_READY;
    }
    return command;
}

WindowHandle AddRetestButton(WindowHandle page, const Rect& place) {
    return CreateControl(page, ControlKind::PushButton, IDC_RETEST, kRetestLabel, place, true);
}

}  // namespace kov

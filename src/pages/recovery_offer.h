// At start-up: interrupted checks whose journals wait in the state folder. The program
// offers to put each one back when its volume is attached, says which drive to plug in for
// the others, and never applies a damaged journal.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "winapi/win_types.h"

namespace kov {

struct RecoveryDialogs {
    // A yes/no question; true for yes.
    std::function<bool(const std::string& text)> ask;
    // A notice with one OK button; error chooses the error icon over the information icon.
    std::function<void(const std::string& text, bool error)> tell;
};

// The program's own message boxes, owned by owner, with the product name as caption.
RecoveryDialogs MessageBoxDialogs(WindowHandle owner);

struct RecoveryOfferResult {
    int recovered = 0;
    int declined = 0;
    int absent = 0;
    int failed = 0;
    int damaged = 0;
};

// Looks for interrupted checks among the journals and, for each, at the journal's own volume
// path and the attached devices; asks before putting one back.
RecoveryOfferResult OfferRecovery(const std::vector<std::string>& attachedDevices,
                                  const RecoveryDialogs& dialogs);

// Before a check: true when an interrupted check of the volume at device still waits to be
// put back (no new check may start on it); offers to put it back now.
bool OfferRecoveryBeforeCheck(const std::string& device, const RecoveryDialogs& dialogs);

}  // namespace kov

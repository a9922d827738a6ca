// Interrupted checks waiting to be put back: their journals, and where their volumes are now.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/journal.h"

namespace kov {

struct PendingRecovery {
    std::string journalPath;
    std::optional<Journal> journal;  // nullopt when the journal is unusable
    std::string error;               // why it is unusable
    std::string device;              // the volume it belongs to, when present; else empty
};

// Every journal in the journal folder, each matched against the journal's own device path
// and then the candidates (the drives now attached). A volume is recognised by its content
// (MatchJournalVolume), never by its name alone. Journals held by a running check are not
// interrupted checks and are left out.
std::vector<PendingRecovery> FindPendingRecoveries(const std::vector<std::string>& candidates);

// True, with *journalPath set, when an interrupted check of the volume at devicePath still
// waits to be put back: no new check may run on it first. The journal of a check that is
// running does not count (the new check will find the volume in use).
bool VolumeHasPendingJournal(const std::string& devicePath, std::string* journalPath,
                             std::uint64_t* createdAt = nullptr);

}  // namespace kov

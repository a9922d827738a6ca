/*
 * Scans the journal folder for interrupted checks and ties each journal to the volume whose
 * content MatchJournalVolume judges the same. The journal's recorded device path is tried first,
 * then the caller's candidates. FindPendingRecoveries reports every journal not held or gone;
 * VolumeHasPendingJournal answers for one device and stops at its first match.
 */
#include "engine/recovery_scan.h"

#include "engine/journal_recovery.h"
#include "engine/volume_device.h"

namespace kov {

namespace {

// An empty path or a device that cannot be opened is no match, so a journal whose drive is absent
// ends with an empty device.
bool Matches(const Journal& journal, const std::string& device) {
    if (device.empty())
        return false;
    CUDiskDevice volume;
    if (!volume.Open(device))
        return false;
    return MatchJournalVolume(journal, volume, nullptr) == VolumeMatch::Same;
}

}  // namespace

std::vector<PendingRecovery> FindPendingRecoveries(const std::vector<std::string>& candidates) {
    std::vector<PendingRecovery> pending;
    for (const std::string& path : ListJournals(JournalDirectory())) {
        PendingRecovery p;
        p.journalPath = path;
        JournalState state = JournalState::Unusable;
        p.journal = LoadJournal(path, &p.error, &state);
        // A journal that its check still holds, or that went away, is no interrupted check.
        if (state == JournalState::Running || state == JournalState::Gone)
            continue;
        if (p.journal) {
            if (Matches(*p.journal, p.journal->identity.devicePath)) {
                p.device = p.journal->identity.devicePath;
            } else {
                // Candidates equal to the recorded path are skipped, since that path was already
                // tried.
                for (const std::string& c : candidates) {
                    if (c != p.journal->identity.devicePath && Matches(*p.journal, c)) {
                        p.device = c;
                        break;
                    }
                }
            }
        }
        // Unusable journals are kept too, with journal empty and error set, so the caller can show
        // why.
        pending.push_back(std::move(p));
    }
    return pending;
}

bool VolumeHasPendingJournal(const std::string& devicePath, std::string* journalPath,
                             std::uint64_t* createdAt) {
    const std::vector<std::string> paths = ListJournals(JournalDirectory());
    // With no journals the device is never opened.
    if (paths.empty())
        return false;
    CUDiskDevice volume;
    if (!volume.Open(devicePath))
        return false;
    for (const std::string& path : paths) {
        auto journal = LoadJournal(path, nullptr);
        if (journal && MatchJournalVolume(*journal, volume, nullptr) == VolumeMatch::Same) {
            if (journalPath)
                *journalPath = path;
            if (createdAt)
                *createdAt = journal->createdAt;
            return true;
        }
    }
    return false;
}

}  // namespace kov

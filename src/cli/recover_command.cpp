/*
 * Applies the journals of interrupted checks, and warns about them before a new check starts.
 * RunRecover resolves an optional TARGET to a device path, then walks the journals in the journal
 * directory one by one. For each loadable journal it asks RecoverVolume to put the blocks back,
 * reporting on stderr and, with json, building a JSON array for stdout. CheckPendingJournals
 * refuses a check while the volume itself has a pending journal, and only prints notes about the
 * others.
 */
#include "cli/recover_command.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "cli/cli_platform.h"
#include "cli/json_writer.h"
#include "cli/utf8_text.h"
#include "drives/own_target.h"
#include "drives/volume_probe.h"
#include "engine/journal_recovery.h"
#include "engine/recovery_scan.h"
#include "engine/volume_device.h"

namespace kov {

namespace {

std::string When(std::uint64_t seconds) {
    return LocalTimeText(seconds);
}

// Any outcome not listed is named "failed".
const char* OutcomeName(RecoveryResult::Outcome o) {
    switch (o) {
        case RecoveryResult::Recovered:
            return "recovered";
        case RecoveryResult::Absent:
            return "absent";
        case RecoveryResult::Refused:
            return "refused";
        case RecoveryResult::Busy:
            return "busy";
        case RecoveryResult::Running:
            return "running";
        default:
            return "failed";
    }
}

// The device path a TARGET names: a simulated drive, a device or an image file as it is, a
// mount point its device. Nothing is read from the device: a desktop user may not open it, and
// the recovery reaches it through the disk service.
std::optional<std::string> DeviceOf(const std::string& target, std::string* error) {
    if (IsOwnTarget(target))
        return target;
    return DeviceOfTarget(target, error);
}

}  // namespace

int RunRecover(const std::string& target, bool json,
               const volatile std::sig_atomic_t* interrupted) {
    const std::string dir = JournalDirectory();
    std::optional<std::string> targetDevice;
    std::string error;
    if (!target.empty()) {
        targetDevice = DeviceOf(target, &error);
        // An unresolvable TARGET stops before any journal is touched; with json an empty array
        // still goes to stdout, so stdout stays valid JSON.
        if (!targetDevice) {
            std::fprintf(stderr, "kov-udisk-check: %s\n", ForTerminal(error).c_str());
            if (json)
                std::printf("[]\n");
            return 2;
        }
    }
    const std::vector<std::string> paths = ListJournals(dir);
    // An empty list is not a failure: allDone stays true, the status is 0 and json prints [].
    if (paths.empty())
        std::fprintf(stderr, "No interrupted check to recover (%s).\n", ForTerminal(dir).c_str());
    bool allDone = true;
    std::string array;
    for (const std::string& path : paths) {
        // The flag is read only between journals, so a recovery already begun runs to its end; the
        // journals after it are left untouched.
        if (interrupted && *interrupted) {
            allDone = false;
            std::fprintf(stderr,
                         "Interrupted: the remaining journals are kept for a later --recover.\n");
            break;
        }
        JsonObject j;
        j.Add("journal", path);
        JournalState state = JournalState::Unusable;
        auto journal = LoadJournal(path, &error, &state);
        // A journal that disappeared is left out of the array and does not change the status.
        if (state == JournalState::Gone)
            continue;  // its check ended meanwhile
        // A journal of a check still in progress is reported but leaves allDone as it was, so on
        // its own it does not make the status 2.
        if (state == JournalState::Running) {
            std::fprintf(stderr, "Skipped %s: %s.\n", ForTerminal(path).c_str(), kJournalRunning);
            j.Add("outcome", "running").Add("message", kJournalRunning);
        } else if (!journal) {
            allDone = false;
            std::fprintf(stderr, "Not applied, the journal is unusable: %s\n",
                         ForTerminal(error).c_str());
            j.Add("outcome", "damaged").Add("message", error);
        } else {
            // With a TARGET, every journal is applied to that device; without one, each journal is
            // applied to the device path it recorded.
            const std::string device = targetDevice ? *targetDevice : journal->identity.devicePath;
            std::fprintf(stderr, "Interrupted check of %s on %s: ",
                         ForTerminal(journal->identity.devicePath).c_str(),
                         When(journal->createdAt).c_str());
            RecoveryResult r = RecoverVolume(*journal, device);
            // Running counts as done, like Recovered; every other outcome, Absent included, makes
            // the status 2.
            if (r.outcome != RecoveryResult::Recovered && r.outcome != RecoveryResult::Running)
                allDone = false;
            std::fprintf(stderr, "%s%s\n",
                         r.outcome == RecoveryResult::Recovered ? "" : "not recovered: ",
                         ForTerminal(r.message).c_str());
            if (r.outcome == RecoveryResult::Absent)
                std::fprintf(stderr,
                             "  The journal is kept; plug the drive in and run --recover again.\n");
            j.Add("device", device)
                .Add("outcome", OutcomeName(r.outcome))
                .Add("restored", static_cast<std::uint64_t>(r.restored))
                .Add("failed", static_cast<std::uint64_t>(r.failed))
                .Add("message", r.message);
        }
        // Objects are joined with commas here, and the brackets are added only at the end, when
        // json is set.
        if (!array.empty())
            array += ",";
        array += j.Text();
    }
    if (json)
        std::printf("[%s]\n", array.c_str());
    return allDone ? 0 : 2;
}

bool CheckPendingJournals(const std::string& devicePath, std::string* why) {
    std::uint64_t createdAt = 0;
    // The volume's own pending journal blocks the check, and its creation time goes into the
    // reason.
    if (VolumeHasPendingJournal(devicePath, nullptr, &createdAt)) {
        *why = "a check of this volume was interrupted on " + When(createdAt) +
               " and left blocks to put back: run kov-udisk-check --recover first";
        return false;
    }
    // The remaining pending recoveries only produce notes on stderr; they never change the answer,
    // which stays true.
    for (const PendingRecovery& p : FindPendingRecoveries({})) {
        // A journal that could not be loaded is reported by its load error instead of by its
        // device.
        if (!p.journal) {
            std::fprintf(stderr, "kov-udisk-check: note: %s (it will never be applied)\n",
                         ForTerminal(p.error).c_str());
        } else {
            std::fprintf(stderr,
                         "kov-udisk-check: note: a check of %s was interrupted on %s; "
                         "kov-udisk-check --recover puts it back when that drive is plugged in\n",
                         ForTerminal(p.journal->identity.devicePath).c_str(),
                         When(p.journal->createdAt).c_str());
        }
    }
    return true;
}

}  // namespace kov

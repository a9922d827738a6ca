/*
 * Runs the recovery conversations at start-up and before a check. The engine finds the pending
 * journals and puts volumes back. Every question and notice goes through the two callbacks of a
 * RecoveryDialogs, so the same logic works with the message boxes built by MessageBoxDialogs or
 * with any other pair. OfferRecovery walks each pending journal once and counts its outcome in
 * exactly one field of the result. OfferRecoveryBeforeCheck handles a single device just before a
 * check starts. The texts are filled by the local Fill rather than by the string table.
 */
#include "pages/recovery_offer.h"

#include <initializer_list>
#include <string_view>

#include "engine/journal_recovery.h"
#include "engine/recovery_scan.h"
#include "pages/local_time.h"
#include "resources/strings.h"
#include "winapi/message_box.h"

namespace kov {

namespace {

// The program's own words for what its string table does not cover.
const char* const kAskRecover =
    "上次鉴定U盘（%1，%2）时程序意外中断，U盘上还有部分数据没有恢复。\n\n是否现在恢复？"
    "恢复期间请不要拔出U盘。";
const char* const kRecovered = "U盘数据已全部恢复（%1）。";
const char* const kRecoverFailed =
    "U盘数据恢复失败：%1\n\n恢复记录已保留，请重新插入U盘后再次启动本程序。";
const char* const kAbsent =
    "上次鉴定U盘（%1，%2）时程序意外中断，U盘上还有部分数据没有恢复。\n\n"
    "请插入该U盘后重新启动本程序，程序会帮您恢复数据。";
const char* const kPendingBeforeCheck =
    "上次鉴定这个U盘（%1）时程序意外中断，U盘上还有部分数据没有恢复，请先恢复数据再开始鉴定。\n\n"
    "是否现在恢复？恢复期间请不要拔出U盘。";
const char* const kDamaged = "发现一份已损坏的恢复记录，为了保护您的数据，它不会被使用：\n%1";

// The format with its places "%1" .. "%9" filled by the arguments in order, in one pass: an
// argument that itself holds "%1" stays as it is.
std::string Fill(const char* format, std::initializer_list<std::string> args) {
    const std::string_view f = format;
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // A "%" counts as a place only when a digit 1..9 follows it, and a place past the last
        // argument is copied as text. For example, Fill("a%1b%3", {"x"}) gives "axb%3": index 2 is
        // not below the size 1, so "%" and "3" go out one by one.
        if (f[i] == '%' && i + 1 < f.size() && f[i + 1] >= '1' && f[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(f[i + 1] - '1');
            if (index < args.size()) {
                out += *(args.begin() + index);
                // Skips the digit as well. The argument just appended is never scanned, which is
                // why an argument holding "%1" stays as it is.
                ++i;
                continue;
            }
        }
        out += f[i];
    }
    return out;
}

}  // namespace

RecoveryDialogs MessageBoxDialogs(WindowHandle owner) {
    RecoveryDialogs d;
    d.ask = [owner](const std::string& text) {
        // Any answer other than IDYES counts as no.
        return MessageBox(owner, text, LoadString(129), MB_YESNO | MB_ICONWARNING) == IDYES;
    };
    d.tell = [owner](const std::string& text, bool error) {
        MessageBox(owner, text, LoadString(129),
                   MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
    };
    return d;
}

RecoveryOfferResult OfferRecovery(const std::vector<std::string>& attachedDevices,
                                  const RecoveryDialogs& dialogs) {
    RecoveryOfferResult result;
    for (const PendingRecovery& p : FindPendingRecoveries(attachedDevices)) {
        // A journal that could not be loaded comes with only its error. It is reported with the
        // error icon and is never recovered.
        if (!p.journal) {
            ++result.damaged;
            dialogs.tell(Fill(kDamaged, {p.error}), true);
            continue;
        }
        const std::string& name = p.journal->identity.devicePath;
        const std::string when = LocalTimeText(p.journal->createdAt);
        // No attached device matches the journal. The user is told which drive to plug in, named
        // by the path recorded in the journal, and nothing is asked.
        if (p.device.empty()) {
            ++result.absent;
            dialogs.tell(Fill(kAbsent, {name, when}), false);
            continue;
        }
        if (!dialogs.ask(Fill(kAskRecover, {p.device, when}))) {
            ++result.declined;
            continue;
        }
        // The volume is written only after a yes.
        RecoveryResult r = RecoverVolume(*p.journal, p.device);
        if (r.outcome == RecoveryResult::Recovered) {
            ++result.recovered;
            dialogs.tell(Fill(kRecovered, {p.device}), false);
        } else {
            ++result.failed;
            dialogs.tell(Fill(kRecoverFailed, {r.message}), true);
        }
    }
    return result;
}

bool OfferRecoveryBeforeCheck(const std::string& device, const RecoveryDialogs& dialogs) {
    std::string journalPath;
    std::uint64_t createdAt = 0;
    // Returns true whenever a pending journal exists, whether the user declines, the recovery
    // succeeds or it fails, so the caller starts no check on that device. It returns false only
    // when nothing waits.
    if (!VolumeHasPendingJournal(device, &journalPath, &createdAt))
        return false;
    if (!dialogs.ask(Fill(kPendingBeforeCheck, {LocalTimeText(createdAt)})))
        return true;
    std::string error;
    auto journal = LoadJournal(journalPath, &error);
    RecoveryResult r;
    if (journal)
        r = RecoverVolume(*journal, device);
    if (journal && r.outcome == RecoveryResult::Recovered) {
        dialogs.tell(Fill(kRecovered, {device}), false);
    } else {
        // A journal that fails to load is reported with its load error, and a failed recovery with
        // the engine's message; both use the same failure text.
        dialogs.tell(Fill(kRecoverFailed, {journal ? r.message : error}), true);
    }
    return true;
}

}  // namespace kov

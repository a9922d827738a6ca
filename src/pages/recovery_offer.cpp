#include "pages/recovery_offer.h"

#include <QDateTime>

#include "engine/journal_recovery.h"
#include "engine/recovery_scan.h"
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

QString When(std::uint64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString Name(const Journal& journal) {
    return QString::fromStdString(journal.identity.devicePath);
}

}  // namespace

RecoveryDialogs MessageBoxDialogs(WindowHandle owner) {
    RecoveryDialogs d;
    d.ask = [owner](const QString& text) {
        return MessageBox(owner, text, LoadString(129), MB_YESNO | MB_ICONWARNING) == IDYES;
    };
    d.tell = [owner](const QString& text, bool error) {
        MessageBox(owner, text, LoadString(129),
                   MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
    };
    return d;
}

RecoveryOfferResult OfferRecovery(const std::vector<std::string>& attachedDevices,
                                  const RecoveryDialogs& dialogs) {
    RecoveryOfferResult result;
    for (const PendingRecovery& p : FindPendingRecoveries(attachedDevices)) {
        if (!p.journal) {
            ++result.damaged;
            dialogs.tell(QString::fromUtf8(kDamaged).arg(QString::fromStdString(p.error)), true);
            continue;
        }
        const QString name = Name(*p.journal), when = When(p.journal->createdAt);
        if (p.device.empty()) {
            ++result.absent;
            dialogs.tell(QString::fromUtf8(kAbsent).arg(name, when), false);
            continue;
        }
        if (!dialogs.ask(
                QString::fromUtf8(kAskRecover).arg(QString::fromStdString(p.device), when))) {
            ++result.declined;
            continue;
        }
        RecoveryResult r = RecoverVolume(*p.journal, p.device);
        if (r.outcome == RecoveryResult::Recovered) {
            ++result.recovered;
            dialogs.tell(QString::fromUtf8(kRecovered).arg(QString::fromStdString(p.device)),
                         false);
        } else {
            ++result.failed;
            dialogs.tell(QString::fromUtf8(kRecoverFailed).arg(QString::fromStdString(r.message)),
                         true);
        }
    }
    return result;
}

bool OfferRecoveryBeforeCheck(const std::string& device, const RecoveryDialogs& dialogs) {
    std::string journalPath;
    std::uint64_t createdAt = 0;
    if (!VolumeHasPendingJournal(device, &journalPath, &createdAt))
        return false;
    if (!dialogs.ask(QString::fromUtf8(kPendingBeforeCheck).arg(When(createdAt))))
        return true;
    std::string error;
    auto journal = LoadJournal(journalPath, &error);
    RecoveryResult r;
    if (journal)
        r = RecoverVolume(*journal, device);
    if (journal && r.outcome == RecoveryResult::Recovered) {
        dialogs.tell(QString::fromUtf8(kRecovered).arg(QString::fromStdString(device)), false);
    } else {
        dialogs.tell(QString::fromUtf8(kRecoverFailed)
                         .arg(QString::fromStdString(journal ? r.message : error)),
                     true);
    }
    return true;
}

}  // namespace kov

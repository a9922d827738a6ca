// kov-udisk-check: checks one volume from the command line.
//
//   kov-udisk-check [--yes] [--json] TARGET
//   kov-udisk-check --list [--json]
//
// TARGET is a block device, the mount point of one, a volume image file, a simulated drive
// ("sim:counterfeit", see sim/sim_model.h), or the letter of a listed removable drive
// ("E:"). Exit status: 0 completed and normal, 1 completed and shrunk, 2 the check failed or
// was refused, 64 usage error.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/capacity_text.h"
#include "cli/cli_platform.h"
#include "cli/json_writer.h"
#include "cli/list_command.h"
#include "cli/progress_bar.h"
#include "cli/recover_command.h"
#include "cli/utf8_text.h"
#include "drives/disk_service.h"
#include "drives/drive_target.h"
#include "drives/own_target.h"
#include "drives/volume_probe.h"
#include "engine/check_codes.h"
#include "engine/journal.h"
#include "engine/udisk_check.h"
#include "sim/sim_drive.h"

namespace {

using namespace kov;

constexpr int kExitNormal = 0;
constexpr int kExitShrunk = 1;
constexpr int kExitFailed = 2;
constexpr int kExitUsage = 64;

volatile std::sig_atomic_t g_interrupts = 0;

struct Options {
    bool yes = false;
    bool json = false;
    bool list = false;
    bool recover = false;
    std::optional<std::uint64_t> cacheLimit;  // bytes; unset: the default
    std::string target;
};

// "256M", "1G", "0", "4096": sizes in bytes with an optional K, M or G (powers of 1024).
std::optional<std::uint64_t> ParseByteSize(const std::string& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    std::size_t pos = 0;
    std::uint64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        const auto digit = static_cast<std::uint64_t>(text[pos] - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        ++pos;
    }
    const std::string unit = text.substr(pos);
    int shift = 0;
    if (unit == "K" || unit == "k")
        shift = 10;
    else if (unit == "M" || unit == "m")
        shift = 20;
    else if (unit == "G" || unit == "g")
        shift = 30;
    else if (!unit.empty())
        return std::nullopt;
    if (value > (UINT64_MAX >> shift))
        return std::nullopt;
    return value << shift;
}

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: kov-udisk-check [--yes] [--json] [--cache-limit SIZE] TARGET\n"
                 "       kov-udisk-check --list [--json]\n"
                 "       kov-udisk-check --recover [--json] [TARGET]\n"
                 "\n"
                 "Checks whether a flash drive really holds the capacity it reports. Sample\n"
                 "blocks spread over the volume are changed, read back and put back; the\n"
                 "user's data is left as it was.\n"
                 "\n"
                 "TARGET   a block device (/dev/sdb1), the mount point of one, a volume image\n"
                 "         file, or a simulated drive (sim:sound, sim:counterfeit, sim:limbo,\n"
                 "         or sim:reported=8G,real=2G,module=2G), or the letter of a drive\n"
                 "         that --list shows (E:)\n"
                 "--list   print the removable drives with a mounted file system\n"
                 "--recover  put back the blocks of checks that were interrupted (killed, power\n"
                 "         lost, drive pulled out), on TARGET or where each check ran\n"
                 "--yes    do not ask before writing to the drive\n"
                 "--json   print one JSON object with the result on stdout\n"
                 "--cache-limit SIZE\n"
                 "         outlast drive caches up to SIZE bytes (K, M, G suffixes; default\n"
                 "         1G) before the samples are believed: counterfeits that keep their\n"
                 "         latest lost writes in a cache pass for sound otherwise. 0 turns it\n"
                 "         off; a smaller SIZE is quicker and misses larger caches (SIZE is\n"
                 "         read and written in 64 KiB windows spread over the volume)\n"
                 "\n"
                 "Exit status: 0 normal, 1 shrunk, 2 the check failed or was refused, 64 usage.\n");
}

std::optional<Options> ParseArgs(const std::vector<std::string>& argv, bool* help) {
    Options o;
    const std::size_t argc = argv.size();
    for (std::size_t i = 1; i < argc; ++i) {
        const std::string& a = argv[i];
        if (a == "--yes" || a == "-y") {
            o.yes = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--recover") {
            o.recover = true;
        } else if (a == "--cache-limit" || a.starts_with("--cache-limit=")) {
            std::string value;
            if (a.size() > 13) {
                value = a.substr(14);
            } else if (i + 1 < argc) {
                value = argv[++i];
            }
            o.cacheLimit = ParseByteSize(value);
            if (!o.cacheLimit) {
                std::fprintf(stderr,
                             "kov-udisk-check: --cache-limit takes a size such as 256M, 1G or 0\n");
                return std::nullopt;
            }
        } else if (a == "--help" || a == "-h") {
            *help = true;
            return o;
        } else if (a == "--") {
            if (i + 1 < argc && o.target.empty() && i + 2 == argc) {
                o.target = argv[i + 1];
                break;
            }
            return std::nullopt;
        } else if (a.starts_with("-")) {
            std::fprintf(stderr, "kov-udisk-check: unknown option %s\n", ForTerminal(a).c_str());
            return std::nullopt;
        } else if (o.target.empty()) {
            o.target = a;
        } else {
            std::fprintf(stderr, "kov-udisk-check: only one TARGET may be given\n");
            return std::nullopt;
        }
    }
    if ((o.recover || o.list) && o.cacheLimit) {
        std::fprintf(stderr, "kov-udisk-check: --cache-limit goes with a check only\n");
        return std::nullopt;
    }
    if (o.recover) {
        if (o.list || o.yes) {
            std::fprintf(stderr, "kov-udisk-check: --recover takes no --list and no --yes\n");
            return std::nullopt;
        }
        return o;
    }
    if (o.list) {
        if (!o.target.empty() || o.yes) {
            std::fprintf(stderr, "kov-udisk-check: --list takes no TARGET and no --yes\n");
            return std::nullopt;
        }
        return o;
    }
    if (o.target.empty()) {
        std::fprintf(stderr, "kov-udisk-check: no TARGET given\n");
        return std::nullopt;
    }
    return o;
}

// A size in bytes as the capacity texts write it; one past what they take (above 8 EiB, which
// they would show as a negative number) in bytes.
std::string SizeText(std::uint64_t bytes) {
    if (bytes > static_cast<std::uint64_t>(INT64_MAX))
        return std::to_string(bytes) + " B";
    return FormatCapacity(static_cast<std::int64_t>(bytes));
}

// Refusals before anything is written: printed, and reported in JSON when asked.
int Refuse(const Options& o, const char* outcome, int code, const std::string& why) {
    std::fprintf(stderr, "kov-udisk-check: %s\n", ForTerminal(why).c_str());
    if (o.json) {
        JsonObject j;
        j.Add("outcome", outcome).Add("code", code).Add("error", why).Add("target", o.target);
        std::printf("%s\n", j.Text().c_str());
    }
    return kExitFailed;
}

bool Confirm(const UDiskInfo& info) {
    std::fprintf(stderr,
                 "This check writes to sample blocks of %s (%s, %s) and puts every one of them\n"
                 "back. Unplugging the drive during the check can damage its files.\n"
                 "Continue? [y/N] ",
                 ForTerminal(info.device).c_str(),
                 FormatCapacity(static_cast<std::int64_t>(info.totalBytes)).c_str(),
                 info.label.empty() ? "no label" : ForTerminal(info.label).c_str());
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

// For a user who may not open the drive, where no disk service runs either.
std::string NoAccessText() {
    return "Checking a drive needs root, or the system's disk service (UDisks2), which does not "
           "run here: nothing was written.";
}

std::string OutcomeText(const CheckReport& r) {
    switch (r.result) {
        case CHECK_CANCELLED:
            return "The check was cancelled; every sample block was put back.";
        case CHECK_LOCK_FAILED:
            return "The drive is in use" +
                   (r.deviceError.empty() ? std::string() : " (" + r.deviceError + ")") +
                   ": close the programs that use it, then check again.";
        case CHECK_OPEN_FAILED:
            return "The drive cannot be opened" +
                   (r.deviceError.empty() ? std::string(".") : ": " + r.deviceError);
        case CHECK_WRITE_PROTECTED:
            return "The drive is write-protected: switch the protection off, then check again.";
        case CHECK_IO_ERROR: {
            // An image file fails where its file system has no room for the blocks it has not
            // stored yet (a sparse image): no drive came loose.
            const bool image = IsRegularFile(r.devicePath);
            const bool full = image && NoRoomBeside(r.devicePath);
            const std::string what = full    ? "A write to the image file failed: the file system "
                                               "that holds it is full"
                                     : image ? "A read or write of the image file failed"
                                             : "A read or write failed";
            if (r.unrestored)
                return what + ", and " + std::to_string(r.unrestored) +
                       " sample block(s) could not be put back; " + r.deviceError +
                       (full    ? ": make room there, then run kov-udisk-check --recover."
                        : image ? ": run kov-udisk-check --recover."
                                : ": plug the drive in again and run kov-udisk-check --recover.");
            if (!r.deviceError.empty())
                return "The check failed: " + r.deviceError + ".";
            if (image)
                return what + ".";
            return what + ": the drive may have come loose.";
        }
        case CHECK_NO_GEOMETRY:
            return "The drive's file system gives no usable geometry.";
        case CHECK_TOO_SMALL:
            return "The drive is too small to check (1 MiB or less).";
        case CHECK_NOT_AUTHORIZED:
            return "The check needs your authorization, which the disk service did not get" +
                   (r.deviceError.empty() ? std::string() : " (" + r.deviceError + ")") +
                   ": nothing was written.";
        case CHECK_NO_ACCESS:
            return NoAccessText();
        default:
            return "The check failed.";
    }
}

// Speeds in MB/s (10^6 bytes), as drives are sold, to one decimal.
double Megabytes(double bytesPerSecond) {
    return static_cast<double>(std::llround(bytesPerSecond / 1e5)) / 10;
}

// What outlasting the drive's cache found, and the speeds measured on the way.
std::string CacheText(const CheckReport& r) {
    char line[256];
    const double mib = 1048576.0;
    if (r.cacheTarget == 0)
        return "Drive cache: not looked for (--cache-limit 0).";
    if (r.cacheFlushed == 0)
        return "Drive cache: none to outlast (the drive had lost samples at once).";
    if (r.cacheBytes) {
        std::snprintf(line, sizeof line,
                      "Drive cache: about %.1f MiB, which served writes the drive had lost",
                      static_cast<double>(r.cacheBytes) / mib);
    } else {
        std::snprintf(line, sizeof line, "Drive cache: none hid lost writes (%.0f MiB rewritten)",
                      static_cast<double>(r.cacheFlushed) / mib);
    }
    std::string text = line;
    std::snprintf(line, sizeof line, "; sequential read %.1f MB/s, write %.1f MB/s.",
                  Megabytes(r.readRate), Megabytes(r.writeRate));
    return text + line;
}

int Report(const Options& o, const CheckReport& r) {
    const bool completed = r.result == CHECK_OK;
    const bool shrunk = r.shrunk;
    const auto real = static_cast<std::int64_t>(r.realBytes);
    const auto nominal = static_cast<std::int64_t>(r.nominalBytes);
    if (completed)
        std::fprintf(stderr, "%s\n", CacheText(r).c_str());
    if (completed && !shrunk) {
        std::fprintf(stderr, "Normal: the drive holds its capacity (%s measured of %s).\n",
                     FormatCapacity(real).c_str(), FormatCapacity(nominal).c_str());
    } else if (shrunk) {
        std::fprintf(stderr,
                     "Shrunk: the drive really holds %s of the %s it reports; %s are missing.\n"
                     "Store no more than %s on it.\n",
                     FormatCapacity(real).c_str(), FormatCapacity(nominal).c_str(),
                     FormatCapacity(nominal - real).c_str(), FormatCapacity(real).c_str());
    } else {
        std::fprintf(stderr, "Check failed (%s): %s\n", CheckResultName(r.result),
                     ForTerminal(OutcomeText(r)).c_str());
    }
    if (o.json) {
        JsonObject j;
        j.Add("outcome", CheckResultName(r.result))
            .Add("code", r.result)
            .Add("shrunk", shrunk)
            .Add("nominal_bytes", r.nominalBytes)
            .Add("real_bytes", r.realBytes)
            .Add("spacing_bytes", r.spacing)
            .Add("samples", r.sampleCount)
            .Add("wrap_module_bytes", r.wrapModule)
            .Add("requests", r.requests)
            .Add("bytes_written", r.bytesWritten)
            .Add("unrestored_samples", r.unrestored)
            .Add("cache_bytes", r.cacheBytes)
            .Add("read_mbps", Megabytes(r.readRate))
            .Add("write_mbps", Megabytes(r.writeRate))
            .Add("device", r.devicePath);
        if (!completed)
            j.Add("error", OutcomeText(r));
        std::printf("%s\n", j.Text().c_str());
    }
    if (!completed)
        return kExitFailed;
    return shrunk ? kExitShrunk : kExitNormal;
}

// While the top of the volume is rewritten the bar moves slowly: say how far it is.
// Read while the run goes on: only what the worker publishes atomically.
const char* FlushNote(const CUDiskCheck& check, int value) {
    static char text[96];
    const std::uint64_t target = check.m_cacheTarget.load();
    const std::uint64_t done = check.m_cacheFlushed.load();
    if (target == 0 || value < 50 || value >= 88 || done >= target)
        return nullptr;
    std::snprintf(text, sizeof text, "outlasting the drive's cache: %llu of %llu MiB",
                  static_cast<unsigned long long>(done >> 20),
                  static_cast<unsigned long long>(target >> 20));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // First of all: a signal that comes while the target is still being looked at ends the
    // checker with its documented status, not half-way with the signal's.
    InstallInterruptHandlers(&g_interrupts);
    PrepareConsole();
    // "sim:" targets are simulated drives.
    RegisterSimulatedDrives();

    bool help = false;
    auto parsed = ParseArgs(Utf8Arguments(argc, argv), &help);
    if (help) {
        PrintUsage(stdout);
        return kExitNormal;
    }
    if (!parsed) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const Options& o = *parsed;
    // As a desktop user, drives are listed, opened, unmounted and mounted again through the
    // system's disk service, which asks the user where its rules want it.
    const DiskAccess access = SetUpDiskAccess();
    if (o.list) {
        const int status = RunList(o.json);
        return g_interrupts ? kExitFailed : status;
    }

    std::string error;
    // A drive letter, in any of its spellings, stands for the volume of the listed drive: its
    // mount point, or the path of a simulated drive.
    std::string volume = o.target;
    char letter = 0;
    if (const char named = DriveLetterNamedBy(o.target)) {
        std::optional<UDiskInfo> drive = ListedDriveOf(UDiskInfoList::Instance(), named, &error);
        if (!drive)
            return Refuse(o, "CHECK_OPEN_FAILED", CHECK_OPEN_FAILED, error);
        volume = drive->root;
        letter = drive->letter;
    }
    // One journal folder for the whole run, the same for a check and a recovery however it
    // was named.
    std::optional<std::string> journals = ResolveJournalDirectory(&error);
    if (!journals)
        return Refuse(o, "REFUSED", -1, error);
    UseJournalDirectory(*journals);
    if (o.recover)
        return RunRecover(volume, o.json, &g_interrupts);
    // Through the service a drive is described from the service's record and its mount, and
    // the service opens it: this process need not, and may not, open it itself.
    const bool service =
        access == DiskAccess::Service && !IsOwnTarget(volume) && !IsRegularFile(volume);
    if (access == DiskAccess::None && !IsOwnTarget(volume) && NeedsDiskAccess(volume))
        return Refuse(o, "CHECK_NO_ACCESS", CHECK_NO_ACCESS, NoAccessText());
    if (!IsOwnTarget(volume) && !service && !CanReadWrite(volume, &error))
        return Refuse(o, "CHECK_OPEN_FAILED", CHECK_OPEN_FAILED, error);
    std::optional<UDiskInfo> info = IsOwnTarget(volume) ? DescribeOwnTarget(volume, &error)
                                    : service
                                        ? DescribeServiceVolume(*DriveListService(), volume, &error)
                                        : ProbeVolume(volume, &error);
    if (!info)
        return Refuse(o, "CHECK_OPEN_FAILED", CHECK_OPEN_FAILED, error);
    if (letter != 0)
        info->letter = letter;
    if (info->letter == 0)
        info->letter = 'A';
    if (!IsOwnTarget(info->device) && !service && !CanReadWrite(info->device, &error))
        return Refuse(o, "CHECK_OPEN_FAILED", CHECK_OPEN_FAILED, error);
    // Blocks of an interrupted check still waiting on this volume go back before anything new.
    if (!CheckPendingJournals(info->device, &error))
        return Refuse(o, "REFUSED", -1, error);
    if (o.cacheLimit && *o.cacheLimit > info->totalBytes) {
        std::fprintf(stderr, "kov-udisk-check: --cache-limit %s is more than the volume (%s)\n",
                     SizeText(*o.cacheLimit).c_str(), SizeText(info->totalBytes).c_str());
        return kExitUsage;
    }
    if (!o.yes) {
        if (!IsTerminal(stdin))
            return Refuse(o, "REFUSED", -1,
                          "refusing to write to " + info->device +
                              " without confirmation: no terminal to ask on (use --yes)");
        if (!Confirm(*info))
            return Refuse(o, "REFUSED", -1, "not confirmed; nothing was written");
    }
    if (g_interrupts)
        return Refuse(o, "CHECK_CANCELLED", CHECK_CANCELLED,
                      "interrupted before the check began; nothing was written");

    CheckEventQueue events;
    CUDiskCheck check;
    check.m_observer = &events;
    if (o.cacheLimit)
        check.m_cacheLimit = *o.cacheLimit;
    check.Begin(*info);

    const bool tty = IsTerminal(stderr);
    ProgressBar bar(stderr);
    int seenInterrupts = 0;
    const char* note = nullptr;
    int lastValue = 0;
    for (;;) {
        auto e = events.Wait(std::chrono::milliseconds(100));
        if (g_interrupts != seenInterrupts) {
            // Cancel like the window does: the worker puts every changed block back first.
            if (seenInterrupts == 0) {
                check.Stop(false, 0);
                note = "cancelling: putting the sample blocks back";
            } else {
                note = "still putting the sample blocks back; please wait";
            }
            seenInterrupts = g_interrupts;
            if (tty)
                bar.Show(lastValue, note);
            else
                std::fprintf(stderr, "kov-udisk-check: %s\n", note);
        }
        if (!e)
            continue;
        if (e->done)
            break;
        lastValue = e->progress;
        if (tty)
            bar.Show(lastValue, note ? note : FlushNote(check, lastValue));
    }
    check.Join(UINT32_MAX);
    if (tty)
        bar.Finish();
    return Report(o, check.Report());
}

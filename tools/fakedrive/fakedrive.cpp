// fakedrive: serves a simulated flash drive as one file over FUSE, so that a loop device
// attached to that file is a real kernel block device with a counterfeit's behaviour.
//
//   fakedrive --model DESC [--backing PATH] [--stats PATH]
//             [--read-rate RATE] [--write-rate RATE] [-f] MOUNTDIR
//   losetup --direct-io=on -f --show MOUNTDIR/disk.img
//
// DESC is a simulated drive description (engine/sim_drive.h; cache=SIZE gives the controller a
// cache of its latest lost writes), for example
// "reported=8G,real=2G,module=2G,latency=200us". MOUNTDIR then holds one file, disk.img,
// of the reported size; its reads and writes go through the drive's address model onto the
// sparse backing file, each one delayed by the model's latency plus, when rates are given,
// its transfer time. The file is opened with FUSE direct I/O: no page cache sits between
// the loop device and the model, or a counterfeit's lost writes would be read back from
// memory.
//
// Requests are served one at a time, like a USB mass-storage stick that takes one command
// after the other. Fault settings of the model apply per request here: fail_read=N and
// fail_write=N fail the N-th read or write once, vanish=N fails every read or write from the
// N-th on (and every sync after that), ro makes disk.img read-only (losetup then attaches it
// read-only), hold_at=N with hold=PATH holds the N-th read or write until the file PATH it
// creates is removed; a file PATH.at holding a number N, read and removed by the next request,
// arms the same hold for the N-th request from there (so one rig serves many chosen moments). busy,
// nogeometry and kill_at describe the volume or the process that uses it, not the medium, and have
// no meaning at this level.
//
// Without -f the program returns once the mount is ready and serves from the background;
// with -f it stays in the foreground until the mount is unmounted or it gets SIGINT/SIGTERM.
// On exit it prints its counters to stderr and, with --stats, writes them to that file as
// "key=value" lines (read_requests, write_requests, sync_requests, failed_requests,
// bytes_read, bytes_written, busy_us).
#define FUSE_USE_VERSION 35

#include <fcntl.h>
#include <fuse.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_store.h"

namespace {

constexpr const char* kImageName = "disk.img";
constexpr const char* kImagePath = "/disk.img";

struct Counters {
    std::atomic<std::uint64_t> reads{0}, writes{0}, syncs{0}, failed{0};
    std::atomic<std::uint64_t> bytesRead{0}, bytesWritten{0}, busyNs{0};
};

struct Drive {
    std::unique_ptr<kov::SimStore> store;
    std::uint64_t readRate = 0;  // bytes per second; 0: transfers take no time
    std::uint64_t writeRate = 0;
    Counters counters;
    std::int64_t requests = 0;  // reads and writes, for vanish=N
    std::int64_t holdAt = 0;    // armed through the hold file's ".at" companion
    std::int64_t readCount = 0, writeCount = 0;
};

Drive* g_drive = nullptr;

std::uint64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

// Holds a request until the time the modelled drive needs for it has passed since it began;
// the real I/O on the backing file counts towards that time.
void WaitUntil(std::uint64_t startNs, std::uint64_t length, std::uint64_t rate) {
    const kov::SimModel& m = g_drive->store->Model();
    std::uint64_t ns = static_cast<std::uint64_t>(m.latencyUs) * 1000;
    if (rate)
        ns += length * 1'000'000'000ull / rate;
    if (ns == 0)
        return;
    const std::uint64_t deadline = startNs + ns;
    timespec ts{static_cast<time_t>(deadline / 1'000'000'000ull),
                static_cast<long>(deadline % 1'000'000'000ull)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Fault settings of the model; true when the request may proceed.
bool Admit(std::int64_t nth, std::int64_t failAt) {
    const kov::SimModel& m = g_drive->store->Model();
    ++g_drive->requests;
    if (!m.holdFile.empty()) {
        // Armed again and again through HOLD.at: "N" there holds the N-th request from now.
        const std::string arm = m.holdFile + ".at";
        if (FILE* f = std::fopen(arm.c_str(), "r")) {
            long long n = 0;
            if (std::fscanf(f, "%lld", &n) == 1 && n >= 0)
                g_drive->holdAt = n ? g_drive->requests - 1 + n : 0;  // 0 disarms
            std::fclose(f);
            std::remove(arm.c_str());
        }
    }
    if ((m.holdAt && g_drive->requests == m.holdAt) ||
        (g_drive->holdAt && g_drive->requests == g_drive->holdAt)) {
        // The test's moment: say so with the file, and go on once it is gone.
        if (FILE* f = std::fopen(m.holdFile.c_str(), "w"))
            std::fclose(f);
        while (access(m.holdFile.c_str(), F_OK) == 0)
            usleep(1000);
    }
    if (m.vanish && g_drive->requests >= m.vanish)
        return false;
    return !(failAt && nth == failAt);
}

int DoGetattr(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kImagePath) != 0)
        return -ENOENT;
    const kov::SimModel& m = g_drive->store->Model();
    st->st_mode = S_IFREG | (m.readOnly ? 0444 : 0644);
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(m.reported);
    st->st_blksize = 4096;
    st->st_blocks = static_cast<blkcnt_t>(m.reported / 512);
    return 0;
}

int DoReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
              fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0)
        return -ENOTDIR;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, kImageName, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int DoOpen(const char* path, fuse_file_info* fi) {
    if (std::strcmp(path, kImagePath) != 0)
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY && g_drive->store->Model().readOnly)
        return -EROFS;
    // The size of a drive is fixed: truncating it on open would be a lie of another kind.
    if (fi->flags & O_TRUNC)
        return -EPERM;
    fi->direct_io = 1;
    fi->keep_cache = 0;
    return 0;
}

int DoTruncate(const char* path, off_t size, fuse_file_info*) {
    if (std::strcmp(path, kImagePath) != 0)
        return -ENOENT;
    return static_cast<std::uint64_t>(size) == g_drive->store->Model().reported ? 0 : -EPERM;
}

int DoRead(const char* path, char* buf, size_t size, off_t offset, fuse_file_info*) {
    if (std::strcmp(path, kImagePath) != 0)
        return -ENOENT;
    const std::uint64_t start = NowNs();
    const kov::SimModel& m = g_drive->store->Model();
    Counters& c = g_drive->counters;
    c.reads++;
    const auto off = static_cast<std::uint64_t>(offset);
    std::size_t length =
        off >= m.reported
            ? 0
            : static_cast<std::size_t>(std::min<std::uint64_t>(size, m.reported - off));
    int result = static_cast<int>(length);
    if (!Admit(++g_drive->readCount, m.failRead) ||
        (length && !g_drive->store->Read(off, buf, length))) {
        c.failed++;
        result = -EIO;
    } else {
        c.bytesRead += length;
    }
    WaitUntil(start, length, g_drive->readRate);
    c.busyNs += NowNs() - start;
    return result;
}

int DoWrite(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info*) {
    if (std::strcmp(path, kImagePath) != 0)
        return -ENOENT;
    const std::uint64_t start = NowNs();
    const kov::SimModel& m = g_drive->store->Model();
    Counters& c = g_drive->counters;
    c.writes++;
    const auto off = static_cast<std::uint64_t>(offset);
    int result = static_cast<int>(size);
    if (off > m.reported || size > m.reported - off) {
        c.failed++;
        result = -ENOSPC;
    } else if (m.readOnly || !Admit(++g_drive->writeCount, m.failWrite) ||
               !g_drive->store->Write(off, buf, size)) {
        c.failed++;
        result = m.readOnly ? -EROFS : -EIO;
    } else {
        c.bytesWritten += size;
    }
    WaitUntil(start, size, g_drive->writeRate);
    c.busyNs += NowNs() - start;
    return result;
}

// A cache flush of the drive: one more command on the bus. The model has no write cache,
// so only the backing file's own data has to reach its disk, and that is not the drive's
// business (the backing file is a scratch file); what is modelled is the command's latency.
int DoFsync(const char* path, int, fuse_file_info*) {
    if (std::strcmp(path, kImagePath) != 0)
        return -ENOENT;
    const std::uint64_t start = NowNs();
    Counters& c = g_drive->counters;
    c.syncs++;
    int result = 0;
    // Only reads and writes advance vanish=N, as in the in-process drive: the kernel sends
    // syncs of its own (one when a loop device is attached), which a test cannot foresee.
    const kov::SimModel& m = g_drive->store->Model();
    if (m.vanish && g_drive->requests >= m.vanish) {
        c.failed++;
        result = -EIO;
    }
    WaitUntil(start, 0, 0);
    c.busyNs += NowNs() - start;
    return result;
}

// close() of a descriptor: no command reaches a real drive.
int DoFlush(const char* path, fuse_file_info*) {
    return std::strcmp(path, kImagePath) == 0 ? 0 : -ENOENT;
}

void* DoInit(fuse_conn_info*, fuse_config* cfg) {
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->auto_cache = 0;
    return nullptr;
}

int DoStatfs(const char*, struct statvfs* st) {
    std::memset(st, 0, sizeof *st);
    st->f_bsize = st->f_frsize = 4096;
    st->f_blocks = g_drive->store->Model().reported / 4096;
    st->f_files = 1;
    st->f_namemax = 255;
    return 0;
}

bool ParseRate(const std::string& text, std::uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno || end == text.c_str() || text[0] == '-')
        return false;
    std::string unit = end;
    std::uint64_t mult = unit == ""    ? 1
                         : unit == "K" ? 1ull << 10
                         : unit == "M" ? 1ull << 20
                         : unit == "G" ? 1ull << 30
                                       : 0;
    if (mult == 0 || v > UINT64_MAX / mult / 1'000'000'000ull)
        return false;
    *out = v * mult;
    return true;
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    std::vector<char> cwd(4096);
    if (!::getcwd(cwd.data(), cwd.size()))
        return path;
    return std::string(cwd.data()) + "/" + path;
}

std::string CountersText(const Counters& c) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "read_requests=%llu\nwrite_requests=%llu\nsync_requests=%llu\n"
                  "failed_requests=%llu\nbytes_read=%llu\nbytes_written=%llu\nbusy_us=%llu\n",
                  static_cast<unsigned long long>(c.reads.load()),
                  static_cast<unsigned long long>(c.writes.load()),
                  static_cast<unsigned long long>(c.syncs.load()),
                  static_cast<unsigned long long>(c.failed.load()),
                  static_cast<unsigned long long>(c.bytesRead.load()),
                  static_cast<unsigned long long>(c.bytesWritten.load()),
                  static_cast<unsigned long long>(c.busyNs.load() / 1000));
    return text;
}

// Written beside and renamed over, so a reader never sees half a file.
bool WriteStats(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return false;
    bool ok = std::fputs(text.c_str(), f) >= 0;
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: fakedrive --model DESC [--backing PATH] [--stats PATH]\n"
                 "                 [--read-rate RATE] [--write-rate RATE] [-f] MOUNTDIR\n"
                 "\n"
                 "Serves MOUNTDIR/disk.img, a simulated flash drive of the reported size.\n"
                 "DESC      drive description, e.g. 'reported=8G,real=2G,module=2G,latency=200us'\n"
                 "          or a preset (sound, counterfeit, limbo)\n"
                 "--backing sparse file holding the drive's real cells (overrides file=)\n"
                 "--stats   file that receives the request counters on exit\n"
                 "--read-rate, --write-rate\n"
                 "          transfer rate in bytes per second (K, M, G suffixes), added to the\n"
                 "          model's per-request latency\n"
                 "-f        stay in the foreground (otherwise return once the mount is ready)\n"
                 "\n"
                 "Then: losetup --direct-io=on -f --show MOUNTDIR/disk.img\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string description, backing, statsPath, mountDir;
    bool foreground = false;
    std::uint64_t readRate = 0, writeRate = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        bool ok = true;
        if (a == "--model")
            ok = value(&description);
        else if (a == "--backing")
            ok = value(&backing);
        else if (a == "--stats")
            ok = value(&statsPath);
        else if (a == "--read-rate")
            ok = value(&v) && ParseRate(v, &readRate);
        else if (a == "--write-rate")
            ok = value(&v) && ParseRate(v, &writeRate);
        else if (a == "-f" || a == "--foreground")
            foreground = true;
        else if (a == "-h" || a == "--help") {
            Usage(stdout);
            return 0;
        } else if (!a.starts_with("-") && mountDir.empty())
            mountDir = a;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "fakedrive: bad argument '%s'\n", a.c_str());
            Usage(stderr);
            return 64;
        }
    }
    if (description.empty() || mountDir.empty()) {
        Usage(stderr);
        return 64;
    }

    std::string error;
    auto model = kov::SimModel::Parse(description, &error);
    if (!model) {
        std::fprintf(stderr, "fakedrive: %s\n", error.c_str());
        return 64;
    }
    // The daemon changes to "/", so every path it keeps must not depend on the start folder.
    if (!backing.empty())
        model->file = Absolute(backing);
    statsPath = Absolute(statsPath);
    auto store = kov::SimStore::Open(*model, &error);
    if (!store) {
        std::fprintf(stderr, "fakedrive: %s\n", error.c_str());
        return 1;
    }
    Drive drive;
    drive.store = std::move(store);
    drive.readRate = readRate;
    drive.writeRate = writeRate;
    g_drive = &drive;

    // Latencies are a few hundred microseconds: the default 50 us timer slack would add
    // a fifth to each of them.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    fuse_operations ops{};
    ops.getattr = DoGetattr;
    ops.readdir = DoReaddir;
    ops.open = DoOpen;
    ops.truncate = DoTruncate;
    ops.read = DoRead;
    ops.write = DoWrite;
    ops.flush = DoFlush;
    ops.fsync = DoFsync;
    ops.init = DoInit;
    ops.statfs = DoStatfs;

    std::vector<std::string> fuseArgv = {argv[0], "-o", "fsname=fakedrive,subtype=fakedrive"};
    std::vector<char*> fuseArgp;
    for (auto& s : fuseArgv)
        fuseArgp.push_back(s.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(fuseArgp.size()), fuseArgp.data());
    fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (!fs) {
        std::fprintf(stderr, "fakedrive: cannot set up FUSE\n");
        return 1;
    }
    int rc = 1;
    if (fuse_mount(fs, mountDir.c_str()) != 0) {
        std::fprintf(stderr, "fakedrive: cannot mount on %s\n", mountDir.c_str());
    } else {
        // fuse_mount has returned: the mount exists, so a caller waiting for our exit in
        // background mode finds disk.img in place.
        if (fuse_daemonize(foreground ? 1 : 0) == 0 &&
            fuse_set_signal_handlers(fuse_get_session(fs)) == 0) {
            // One request at a time, like the stick's single command queue.
            rc = fuse_loop(fs) < 0 ? 1 : 0;
            fuse_remove_signal_handlers(fuse_get_session(fs));
        }
        fuse_unmount(fs);
    }
    fuse_destroy(fs);
    fuse_opt_free_args(&args);

    const std::string text = CountersText(drive.counters);
    std::fprintf(stderr, "fakedrive: %s", text.c_str());
    if (!statsPath.empty() && !WriteStats(statsPath, text)) {
        std::fprintf(stderr, "fakedrive: cannot write %s: %s\n", statsPath.c_str(),
                     std::strerror(errno));
        rc = 1;
    }
    g_drive = nullptr;
    return rc;
}

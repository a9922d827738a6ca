#include "engine/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "engine/crc32.h"
#include "engine/volume_device.h"

namespace kov {

namespace {

// File layout, little-endian:
//   0     header (512 bytes): magic, version, block size, sample count, volume size,
//         file-system size, creation time, the 16 identity CRCs, the device path, and a
//         CRC-32 of all of it at byte 496
//   512   commit block (512 bytes): how many records are durable, CRC-32 of that count
//         chained to the header's CRC
//   1024  records of 32 + block size bytes: offset, I/O offset, pattern, CRC of the
//         scrambled block, index, CRC-32 of the record, then the original block
constexpr char kMagic[8] = {'K', 'O', 'V', 'U', 'D', 'J', 'N', 'L'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kCommitOffset = 512;
constexpr std::size_t kRecordsOffset = 1024;
constexpr std::size_t kRecordHead = 32;
constexpr std::size_t kHeaderCrcAt = 496;
constexpr std::size_t kPathAt = 112;
constexpr std::size_t kPathMax = 370;
constexpr std::uint32_t kMaxSamples = 100000;
constexpr int kRestoreAttempts = 4;

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::uint64_t Get64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::uint32_t Crc(const void* data, std::size_t n) {
    static const bool built = [] {
        BuildCrcTable();
        return true;
    }();
    (void)built;
    return CalcCrc32(data, n);
}

bool WriteAllAt(int fd, const void* data, std::size_t n, off_t at) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
        at += w;
    }
    return true;
}

bool ReadAllAt(int fd, void* data, std::size_t n, off_t at) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
        at += r;
    }
    return true;
}

bool SyncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Makes every missing folder of path, private to the user.
bool MakeDirectories(const std::string& path, std::string* error) {
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = partial + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = path + ": not a folder";
        return false;
    }
    return true;
}

struct AlignedBlock {
    explicit AlignedBlock(std::size_t n) {
        if (posix_memalign(&p, 4096, n) != 0) p = nullptr;
    }
    ~AlignedBlock() { std::free(p); }
    std::uint8_t* get() const { return static_cast<std::uint8_t*>(p); }
    void* p = nullptr;
};

}  // namespace

std::string JournalDirectory() {
    if (const char* dir = std::getenv(kStateDirEnv); dir && *dir) return dir;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::string(state) + "/kov-udisk/journals";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/state/kov-udisk/journals";
}

std::unique_ptr<JournalWriter> JournalWriter::Create(const std::string& dir,
                                                     const VolumeIdentity& identity,
                                                     std::uint32_t blockSize,
                                                     std::uint32_t sampleCount,
                                                     std::string* error) {
    if (!MakeDirectories(dir, error)) return nullptr;
    std::unique_ptr<JournalWriter> w(new JournalWriter());
    const auto now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count());
    w->m_dir = dir;
    w->m_path = dir + "/" + std::to_string(now) + "-" + std::to_string(::getpid()) + ".journal";
    w->m_fd = ::open(w->m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (w->m_fd < 0) {
        if (error) *error = w->m_path + ": " + std::strerror(errno);
        return nullptr;
    }
    w->m_blockSize = blockSize;
    w->m_sampleCount = sampleCount;

    std::uint8_t head[kRecordsOffset] = {};
    std::memcpy(head, kMagic, sizeof kMagic);
    Put32(head + 8, kVersion);
    Put32(head + 12, blockSize);
    Put32(head + 16, sampleCount);
    Put64(head + 24, identity.volumeSize);
    Put64(head + 32, identity.fileSystemSize);
    Put64(head + 40, now);
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i) Put32(head + 48 + 4 * i, identity.regionCrc[i]);
    const std::size_t pathLen = std::min(identity.devicePath.size(), kPathMax);
    head[kPathAt] = static_cast<std::uint8_t>(pathLen & 0xFF);
    head[kPathAt + 1] = static_cast<std::uint8_t>(pathLen >> 8);
    std::memcpy(head + kPathAt + 2, identity.devicePath.data(), pathLen);
    w->m_headerCrc = Crc(head, kHeaderCrcAt);
    Put32(head + kHeaderCrcAt, w->m_headerCrc);
    std::uint8_t commit[8];
    Put32(commit, 0);
    Put32(commit + 4, Crc(commit, 4) ^ w->m_headerCrc);
    std::memcpy(head + kCommitOffset, commit, sizeof commit);
    if (!WriteAllAt(w->m_fd, head, sizeof head, 0) || ::fdatasync(w->m_fd) != 0 ||
        !SyncDirectory(dir)) {
        if (error) *error = w->m_path + ": " + std::strerror(errno);
        ::unlink(w->m_path.c_str());
        return nullptr;
    }
    return w;
}

JournalWriter::~JournalWriter() {
    if (m_fd >= 0) ::close(m_fd);
}

bool JournalWriter::Append(std::uint64_t offset, std::uint64_t ioOffset, std::int32_t pattern,
                           std::uint32_t scrambledCrc, const std::uint8_t* original) {
    if (m_fd < 0 || m_appended >= m_sampleCount) return false;
    std::vector<std::uint8_t> rec(kRecordHead + m_blockSize);
    Put64(rec.data(), offset);
    Put64(rec.data() + 8, ioOffset);
    Put32(rec.data() + 16, static_cast<std::uint32_t>(pattern));
    Put32(rec.data() + 20, scrambledCrc);
    Put32(rec.data() + 24, m_appended);
    std::memcpy(rec.data() + kRecordHead, original, m_blockSize);
    std::uint32_t crc = Crc(rec.data(), 28) ^ Crc(rec.data() + kRecordHead, m_blockSize);
    Put32(rec.data() + 28, crc);
    const off_t at = static_cast<off_t>(kRecordsOffset + static_cast<std::size_t>(m_appended) * rec.size());
    if (!WriteAllAt(m_fd, rec.data(), rec.size(), at)) return false;
    ++m_appended;
    return true;
}

bool JournalWriter::Commit() {
    if (m_fd < 0) return false;
    if (m_committed == m_appended) return true;
    // The records first, then the count that makes them part of the journal: a crash in
    // between leaves records that count for nothing, and their blocks were not yet written.
    if (::fdatasync(m_fd) != 0) return false;
    std::uint8_t commit[8];
    Put32(commit, m_appended);
    Put32(commit + 4, Crc(commit, 4) ^ m_headerCrc);
    if (!WriteAllAt(m_fd, commit, sizeof commit, kCommitOffset) || ::fdatasync(m_fd) != 0)
        return false;
    m_committed = m_appended;
    return true;
}

bool JournalWriter::Remove() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT) return false;
    return SyncDirectory(m_dir);
}

std::optional<Journal> LoadJournal(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Journal> {
        if (error) *error = path + ": " + why;
        return std::nullopt;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st{};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::uint8_t head[kRecordsOffset];
    const bool headOk = regular && size >= kRecordsOffset && ReadAllAt(fd, head, sizeof head, 0);
    if (!regular) {
        ::close(fd);
        return fail("not a regular file");
    }
    if (!headOk) {
        ::close(fd);
        return fail("truncated: no complete header");
    }
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0) {
        ::close(fd);
        return fail("not a kov-udisk recovery journal");
    }
    const std::uint32_t headerCrc = Get32(head + kHeaderCrcAt);
    if (Crc(head, kHeaderCrcAt) != headerCrc) {
        ::close(fd);
        return fail("damaged or edited: the header does not match its checksum");
    }
    if (Get32(head + 8) != kVersion) {
        ::close(fd);
        return fail("written by another version (format " + std::to_string(Get32(head + 8)) + ")");
    }
    Journal j;
    j.path = path;
    j.blockSize = Get32(head + 12);
    j.sampleCount = Get32(head + 16);
    j.identity.volumeSize = Get64(head + 24);
    j.identity.fileSystemSize = Get64(head + 32);
    j.createdAt = Get64(head + 40);
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i) j.identity.regionCrc[i] = Get32(head + 48 + 4 * i);
    const std::size_t pathLen = head[kPathAt] | (static_cast<std::size_t>(head[kPathAt + 1]) << 8);
    const std::uint32_t committed = Get32(head + kCommitOffset);
    if (j.blockSize != 4096 || j.sampleCount == 0 || j.sampleCount > kMaxSamples ||
        pathLen > kPathMax || j.identity.volumeSize < j.blockSize) {
        ::close(fd);
        return fail("damaged: impossible sizes in the header");
    }
    j.identity.devicePath.assign(reinterpret_cast<const char*>(head + kPathAt + 2), pathLen);
    if ((Crc(head + kCommitOffset, 4) ^ headerCrc) != Get32(head + kCommitOffset + 4) ||
        committed > j.sampleCount) {
        ::close(fd);
        return fail("damaged or edited: the commit block does not match its checksum");
    }
    const std::size_t recSize = kRecordHead + j.blockSize;
    if (size < kRecordsOffset + static_cast<std::uint64_t>(committed) * recSize) {
        ::close(fd);
        return fail("truncated: " + std::to_string(committed) + " records were committed, " +
                    std::to_string((size - kRecordsOffset) / recSize) + " are there");
    }
    std::vector<std::uint8_t> rec(recSize);
    for (std::uint32_t i = 0; i < committed; ++i) {
        if (!ReadAllAt(fd, rec.data(), recSize, static_cast<off_t>(kRecordsOffset + i * recSize))) {
            ::close(fd);
            return fail("unreadable record " + std::to_string(i));
        }
        const std::uint32_t crc = Crc(rec.data(), 28) ^ Crc(rec.data() + kRecordHead, j.blockSize);
        JournalRecord r;
        r.offset = Get64(rec.data());
        r.ioOffset = Get64(rec.data() + 8);
        r.pattern = static_cast<std::int32_t>(Get32(rec.data() + 16));
        r.scrambledCrc = Get32(rec.data() + 20);
        const bool plausible = Get32(rec.data() + 24) == i && r.ioOffset % 512 == 0 &&
                               r.ioOffset <= j.identity.volumeSize - j.blockSize &&
                               r.offset >= kIdentityBlocks * 4096ull &&
                               (j.records.empty() || r.offset > j.records.back().offset);
        if (crc != Get32(rec.data() + 28) || !plausible) {
            ::close(fd);
            return fail("damaged or edited: record " + std::to_string(i) +
                        " does not match its checksum");
        }
        r.original.assign(rec.begin() + kRecordHead, rec.end());
        j.records.push_back(std::move(r));
    }
    ::close(fd);
    return j;
}

std::vector<std::string> ListJournals(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 8 && name.ends_with(".journal")) names.push_back(name);
    }
    ::closedir(d);
    // Names start with the creation time in seconds.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::strtoull(a.c_str(), nullptr, 10) != std::strtoull(b.c_str(), nullptr, 10)
                   ? std::strtoull(a.c_str(), nullptr, 10) < std::strtoull(b.c_str(), nullptr, 10)
                   : a < b;
    });
    for (std::string& n : names) n = dir + "/" + n;
    return names;
}

bool ReadVolumeIdentity(CUDiskDevice& device, std::uint64_t fileSystemSize,
                        VolumeIdentity* identity) {
    identity->volumeSize = device.Size();
    identity->fileSystemSize = fileSystemSize;
    if (identity->volumeSize < kIdentityBlocks * 4096ull) return false;
    AlignedBlock region(kIdentityBlocks * 4096);
    if (!region.get() || !device.ReadAt(0, region.get(), kIdentityBlocks * 4096)) return false;
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i)
        identity->regionCrc[i] = Crc(region.get() + i * 4096, 4096);
    return true;
}

VolumeMatch MatchJournalVolume(const Journal& journal, CUDiskDevice& device, std::string* why) {
    if (device.Size() != journal.identity.volumeSize) {
        if (why)
            *why = "its size (" + std::to_string(device.Size()) + " bytes) is not the journal's (" +
                   std::to_string(journal.identity.volumeSize) + " bytes)";
        return VolumeMatch::Different;
    }
    // What the interrupted run may have left in any journaled cell: an original, or a block
    // it wrote (a cell that the drive shares between samples holds either).
    std::unordered_set<std::uint32_t> runBlocks;
    for (const JournalRecord& r : journal.records) {
        runBlocks.insert(r.scrambledCrc);
        runBlocks.insert(Crc(r.original.data(), r.original.size()));
    }
    VolumeIdentity now;
    if (!ReadVolumeIdentity(device, journal.identity.fileSystemSize, &now)) {
        if (why) *why = "its first blocks cannot be read";
        return VolumeMatch::Unreadable;
    }
    std::uint32_t same = 0;
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i) {
        if (now.regionCrc[i] == journal.identity.regionCrc[i]) {
            ++same;
        } else if (runBlocks.count(now.regionCrc[i]) == 0) {
            if (why) *why = "its first 64 KiB differ: it was reformatted, or it is another drive";
            return VolumeMatch::Different;
        }
    }
    if (same < kIdentityBlocks / 2) {
        if (why) *why = "its first 64 KiB differ: it was reformatted, or it is another drive";
        return VolumeMatch::Different;
    }
    AlignedBlock block(journal.blockSize);
    for (const JournalRecord& r : journal.records) {
        if (!device.ReadAt(r.ioOffset, block.get(), journal.blockSize)) {
            if (why) *why = "the block at " + std::to_string(r.ioOffset) + " cannot be read";
            return VolumeMatch::Unreadable;
        }
        if (runBlocks.count(Crc(block.get(), journal.blockSize)) == 0) {
            if (why)
                *why = "the block at " + std::to_string(r.ioOffset) +
                       " holds data the interrupted check never wrote: the volume was changed since";
            return VolumeMatch::Different;
        }
    }
    return VolumeMatch::Same;
}

RecoveryResult RecoverVolume(const Journal& journal, const std::string& devicePath) {
    RecoveryResult result;
    CUDiskDevice device;
    if (!device.Open(devicePath)) {
        result.outcome = RecoveryResult::Absent;
        result.message = devicePath + " is not there" +
                         (device.LastError().empty() ? "" : " (" + device.LastError() + ")");
        return result;
    }
    std::string why;
    // A first look before taking the volume away from its user, then the real test under lock.
    if (VolumeMatch m = MatchJournalVolume(journal, device, &why); m != VolumeMatch::Same) {
        result.outcome = m == VolumeMatch::Different ? RecoveryResult::Refused : RecoveryResult::Failed;
        result.message = devicePath + " is not the interrupted volume: " + why;
        return result;
    }
    if (!device.Lock()) {
        result.outcome = RecoveryResult::Busy;
        result.message = devicePath + " is in use: close the programs that use it and try again";
        return result;
    }
    if (VolumeMatch m = MatchJournalVolume(journal, device, &why); m != VolumeMatch::Same) {
        result.outcome = m == VolumeMatch::Different ? RecoveryResult::Refused : RecoveryResult::Failed;
        result.message = devicePath + " is not the interrupted volume: " + why;
        return result;
    }
    AlignedBlock out(journal.blockSize), back(journal.blockSize);
    int failedInARow = 0;
    for (auto it = journal.records.rbegin(); it != journal.records.rend(); ++it) {
        std::memcpy(out.get(), it->original.data(), journal.blockSize);
        bool done = false;
        // A volume that refuses several blocks in a row is gone again: no waiting on each.
        const int attempts = failedInARow < 3 ? kRestoreAttempts : 1;
        for (int attempt = 0; attempt < attempts && !done; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            done = device.WriteAt(it->ioOffset, out.get(), journal.blockSize) &&
                   device.ReadAt(it->ioOffset, back.get(), journal.blockSize) &&
                   std::memcmp(back.get(), out.get(), journal.blockSize) == 0;
        }
        if (done) {
            ++result.restored;
            failedInARow = 0;
        } else {
            ++result.failed;
            ++failedInARow;
        }
    }
    const bool flushed = device.Flush();
    device.Close();
    if (result.failed || !flushed) {
        result.outcome = RecoveryResult::Failed;
        result.message = std::to_string(result.failed) + " block(s) of " + devicePath +
                         " could not be put back; the journal is kept";
        return result;
    }
    if (::unlink(journal.path.c_str()) != 0 && errno != ENOENT) {
        result.outcome = RecoveryResult::Failed;
        result.message = "every block is back, but the journal could not be removed: " +
                         std::string(std::strerror(errno));
        return result;
    }
    result.outcome = RecoveryResult::Recovered;
    result.message = std::to_string(result.restored) + " block(s) of " + devicePath + " put back";
    return result;
}

}  // namespace kov

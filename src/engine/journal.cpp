#include "engine/journal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/aligned_buffer.h"
#include "engine/crc32.h"
#include "engine/platform_file.h"
#include "engine/restore_retry.h"
#include "engine/sim_drive.h"
#include "engine/volume_device.h"

namespace kov {

namespace {

// File layout, little-endian:
//   0     header (512 bytes): magic, version, block size, sample count, volume size,
//         file-system size, creation time, the 16 identity CRCs, the length of the device
//         path at 112, and at 496 a CRC-32 of the header's first 496 bytes XORed with the
//         path's CRC-32
//   512   commit block (512 bytes): how many records are durable, CRC-32 of that count
//         chained to the header's CRC
//   1024  the device path, whole, padded with zeros to a multiple of 512 bytes
//   then  records of 64 + block size bytes: offset, I/O offset, pattern, CRC of the
//         scrambled block, index, CRC-32 of the record, the CRCs of the scrambled block's
//         eight 512-byte sectors, then the original block; the record's CRC covers all but
//         itself
// Format 1 kept at most 370 bytes of the path inside the header (length in two bytes at
// 112, path from 114, covered by the header CRC), its records from 1024 and without the
// sector CRCs (32 bytes before the block); journals of that format are still read, so that
// an interruption before an upgrade is put back after.
constexpr char kMagic[8] = {'K', 'O', 'V', 'U', 'D', 'J', 'N', 'L'};
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kVersionShortPath = 1;
constexpr std::size_t kCommitOffset = 512;
constexpr std::size_t kPathOffset = 1024;
constexpr std::size_t kRecordHead = 64;
constexpr std::size_t kShortRecordHead = 32;  // format 1
constexpr std::size_t kSectorCrcAt = 32;
constexpr std::size_t kHeaderCrcAt = 496;
constexpr std::size_t kPathLengthAt = 112;
constexpr std::size_t kShortPathMax = 370;
constexpr std::size_t kPathMax = 65536;  // a sanity bound: far above any real path
constexpr std::uint32_t kMaxSamples = 100000;

std::size_t PathArea(std::size_t pathLength) { return (pathLength + 511) / 512 * 512; }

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

// Makes every missing folder of an absolute path, private to the user. Existing parts may be
// symbolic links to folders, as for any other program that writes there.
bool MakeDirectories(const std::string& path, std::string* error) {
    if (!IsAbsolutePath(path)) {
        if (error) *error = "the journal folder \"" + path + "\" is not an absolute path";
        return false;
    }
    return MakePrivateFolders(path, error);
}

std::string g_pinnedDirectory;

// Journal blocks go to and come from the volume with unbuffered I/O.
struct AlignedBlock : AlignedBuffer {
    explicit AlignedBlock(std::size_t n) : AlignedBuffer(4096, n) {}
};

}  // namespace

std::string JournalDirectory() {
    if (!g_pinnedDirectory.empty()) return g_pinnedDirectory;
    if (const char* dir = std::getenv(kStateDirEnv); dir && *dir) return dir;
    return PlatformJournalDirectory();
}

std::optional<std::string> ResolveJournalDirectory(std::string* error) {
    const std::string dir = JournalDirectory();
    if (!IsAbsolutePath(dir)) {
        if (error)
            *error = "the journal folder \"" + dir + "\" is not an absolute path: set " +
                     kStateDirEnv + " to an absolute path";
        return std::nullopt;
    }
    // The nearest part that exists is resolved; the rest is made later under it.
    const std::size_t root = PathRootLength(dir);
    std::string existing = dir;
    std::string rest;
    FileError missing;
    while (existing.size() > root && !PathExists(existing, &missing)) {
        if (missing.kind != FileFailure::NotFound) break;
        std::size_t slash = existing.size() - 1;
        while (slash > 0 && !IsPathSeparator(existing[slash])) --slash;
        rest = existing.substr(slash) + rest;
        existing = slash < root ? existing.substr(0, root) : existing.substr(0, slash);
    }
    FileError failure;
    const std::optional<std::string> real = RealPath(existing, &failure);
    if (!real) {
        if (error) *error = "the journal folder " + dir + ": " + failure.text;
        return std::nullopt;
    }
    if (!IsFolder(*real)) {
        if (error) *error = "the journal folder " + dir + ": " + existing + " is not a folder";
        return std::nullopt;
    }
    std::string resolved = *real;
    // The root itself ends with its separator; the rest begins with one.
    if (!rest.empty() && !resolved.empty() && IsPathSeparator(resolved.back())) resolved.pop_back();
    return resolved + rest;
}

void UseJournalDirectory(const std::string& dir) { g_pinnedDirectory = dir; }

std::string ResolveVolumePath(const std::string& devicePath) {
    if (devicePath.empty() || IsSimulatedPath(devicePath)) return devicePath;
    return RealPath(devicePath, nullptr).value_or(devicePath);
}

std::unique_ptr<JournalWriter> JournalWriter::Create(const std::string& dir,
                                                     const VolumeIdentity& identity,
                                                     std::uint32_t blockSize,
                                                     std::uint32_t sampleCount,
                                                     std::string* error) {
    if (!MakeDirectories(dir, error)) return nullptr;
    const std::string devicePath = ResolveVolumePath(identity.devicePath);
    if (devicePath.size() > kPathMax) {
        if (error) *error = "the volume's path is longer than " + std::to_string(kPathMax) + " bytes";
        return nullptr;
    }
    std::unique_ptr<JournalWriter> w(new JournalWriter());
    const auto now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count());
    w->m_dir = dir;
    // Named after the time and the process; a process that starts a second journal within
    // the same second numbers it.
    const std::string stem = dir + PathSeparator() + std::to_string(now) + "-" +
                             std::to_string(CurrentProcessId());
    auto name = [&](int n) { return stem + (n ? "-" + std::to_string(n) : "") + ".journal"; };
    // Written and locked under a name no reader lists, then renamed: a reader never meets
    // a journal that is half made, or one that its check does not hold yet.
    int number = 0;
    std::string partial;
    FileError failure;
    for (; number < 1000; ++number) {
        partial = name(number) + ".new";
        w->m_file = PlatformFile::CreateNew(partial, &failure);
        if (w->m_file || failure.kind != FileFailure::Exists) break;
    }
    if (!w->m_file) {
        if (error) *error = partial + ": " + failure.text;
        return nullptr;
    }
    auto fail = [&](const std::string& what) -> std::unique_ptr<JournalWriter> {
        if (error) *error = what;
        w->m_file.reset();
        RemoveFile(partial, nullptr);
        return nullptr;
    };
    if (!w->m_file->TryLock(true)) return fail(partial + ": cannot lock");
    w->m_blockSize = blockSize;
    w->m_sampleCount = sampleCount;
    w->m_recordsOffset = kPathOffset + PathArea(devicePath.size());

    std::vector<std::uint8_t> head(w->m_recordsOffset, 0);
    std::memcpy(head.data(), kMagic, sizeof kMagic);
    Put32(head.data() + 8, kVersion);
    Put32(head.data() + 12, blockSize);
    Put32(head.data() + 16, sampleCount);
    Put64(head.data() + 24, identity.volumeSize);
    Put64(head.data() + 32, identity.fileSystemSize);
    Put64(head.data() + 40, now);
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i)
        Put32(head.data() + 48 + 4 * i, identity.regionCrc[i]);
    Put32(head.data() + kPathLengthAt, static_cast<std::uint32_t>(devicePath.size()));
    std::memcpy(head.data() + kPathOffset, devicePath.data(), devicePath.size());
    w->m_headerCrc = Crc(head.data(), kHeaderCrcAt) ^ Crc(devicePath.data(), devicePath.size());
    Put32(head.data() + kHeaderCrcAt, w->m_headerCrc);
    std::uint8_t commit[8];
    Put32(commit, 0);
    Put32(commit + 4, Crc(commit, 4) ^ w->m_headerCrc);
    std::memcpy(head.data() + kCommitOffset, commit, sizeof commit);
    if (!w->m_file->WriteAllAt(head.data(), head.size(), 0) || !w->m_file->SyncData())
        return fail(partial + ": cannot write it to stable storage");
    // Never over another journal: that one may be all that can put a volume back.
    for (;; ++number) {
        w->m_path = name(number);
        if (w->m_file->RenameNoReplace(w->m_path, &failure)) break;
        if (failure.kind != FileFailure::Exists || number >= 1000)
            return fail(w->m_path + ": " + failure.text);
    }
    if (!SyncFolder(dir)) {
        if (error) *error = dir + ": cannot make the new journal's name durable";
        w->m_file.reset();
        RemoveFile(w->m_path, nullptr);
        return nullptr;
    }
    return w;
}

JournalWriter::~JournalWriter() = default;

bool JournalWriter::Append(std::uint64_t offset, std::uint64_t ioOffset, std::int32_t pattern,
                           std::uint32_t scrambledCrc, const std::uint8_t* original,
                           const std::uint8_t* scrambled) {
    if (!m_file || m_appended >= m_sampleCount) return false;
    std::vector<std::uint8_t> rec(kRecordHead + m_blockSize);
    Put64(rec.data(), offset);
    Put64(rec.data() + 8, ioOffset);
    Put32(rec.data() + 16, static_cast<std::uint32_t>(pattern));
    Put32(rec.data() + 20, scrambledCrc);
    Put32(rec.data() + 24, m_appended);
    for (std::size_t s = 0; scrambled && s < kJournalSectors && (s + 1) * kJournalSector <= m_blockSize; ++s)
        Put32(rec.data() + kSectorCrcAt + 4 * s, Crc(scrambled + s * kJournalSector, kJournalSector));
    std::memcpy(rec.data() + kRecordHead, original, m_blockSize);
    std::uint32_t crc = Crc(rec.data(), 28) ^ Crc(rec.data() + kSectorCrcAt, kRecordHead - kSectorCrcAt) ^
                        Crc(rec.data() + kRecordHead, m_blockSize);
    Put32(rec.data() + 28, crc);
    const std::uint64_t at = m_recordsOffset + static_cast<std::uint64_t>(m_appended) * rec.size();
    if (!m_file->WriteAllAt(rec.data(), rec.size(), at)) return false;
    ++m_appended;
    return true;
}

bool JournalWriter::Commit() {
    if (!m_file) return false;
    if (m_committed == m_appended) return true;
    // The records first, then the count that makes them part of the journal: a crash in
    // between leaves records that count for nothing, and their blocks were not yet written.
    if (!m_file->SyncData()) return false;
    std::uint8_t commit[8];
    Put32(commit, m_appended);
    Put32(commit + 4, Crc(commit, 4) ^ m_headerCrc);
    if (!m_file->WriteAllAt(commit, sizeof commit, kCommitOffset) || !m_file->SyncData())
        return false;
    m_committed = m_appended;
    return true;
}

bool JournalWriter::Remove() {
    // The name goes while the journal is still held: nobody may take it for an interrupted
    // check in between.
    FileError failure;
    const bool unlinked = RemoveFile(m_path, &failure) || failure.kind == FileFailure::NotFound;
    m_file.reset();
    return unlinked && SyncFolder(m_dir);
}

std::optional<Journal> LoadJournal(const std::string& path, std::string* error,
                                   JournalState* state) {
    JournalState ignored;
    if (!state) state = &ignored;
    *state = JournalState::Unusable;
    auto fail = [&](const std::string& why) -> std::optional<Journal> {
        if (error) *error = path + ": " + why;
        return std::nullopt;
    };
    FileError failure;
    const std::unique_ptr<PlatformFile> file =
        PlatformFile::OpenRegular(path, PlatformFile::Access::Read, &failure);
    if (!file) {
        if (failure.kind == FileFailure::NotFound) *state = JournalState::Gone;
        return fail(failure.text);
    }
    if (file->HeldByAnother()) {
        *state = JournalState::Running;
        return fail(kJournalRunning);
    }
    const std::uint64_t size = file->Size().value_or(0);
    std::uint8_t head[kPathOffset];
    if (size < kPathOffset || !file->ReadAllAt(head, sizeof head, 0))
        return fail("truncated: no complete header");
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return fail("not a kov-udisk recovery journal");
    const std::uint32_t version = Get32(head + 8);
    if (version != kVersion && version != kVersionShortPath)
        return fail("written by another version (format " + std::to_string(version) + ")");
    const std::uint32_t headerCrc = Get32(head + kHeaderCrcAt);
    std::string devicePath;
    std::size_t recordsOffset = kPathOffset;
    if (version == kVersionShortPath) {
        const std::size_t pathLen =
            head[kPathLengthAt] | (static_cast<std::size_t>(head[kPathLengthAt + 1]) << 8);
        if (Crc(head, kHeaderCrcAt) != headerCrc)
            return fail("damaged or edited: the header does not match its checksum");
        if (pathLen > kShortPathMax) return fail("damaged: impossible sizes in the header");
        devicePath.assign(reinterpret_cast<const char*>(head + kPathLengthAt + 2), pathLen);
    } else {
        const std::size_t pathLen = Get32(head + kPathLengthAt);
        if (pathLen > kPathMax || size < kPathOffset + PathArea(pathLen))
            return fail("damaged or edited: the header does not match its checksum");
        std::vector<char> area(PathArea(pathLen));
        if (!area.empty() && !file->ReadAllAt(area.data(), area.size(), kPathOffset))
            return fail("truncated: no complete header");
        devicePath.assign(area.data(), pathLen);
        const bool padded = std::all_of(area.begin() + static_cast<std::ptrdiff_t>(pathLen),
                                        area.end(), [](char c) { return c == 0; });
        if ((Crc(head, kHeaderCrcAt) ^ Crc(devicePath.data(), pathLen)) != headerCrc || !padded)
            return fail("damaged or edited: the header does not match its checksum");
        recordsOffset = kPathOffset + PathArea(pathLen);
    }
    Journal j;
    j.path = path;
    const FileIdentity identity = file->Identity();
    j.fileDevice = identity.device;
    j.fileInode = identity.inode;
    j.blockSize = Get32(head + 12);
    j.sampleCount = Get32(head + 16);
    j.identity.volumeSize = Get64(head + 24);
    j.identity.fileSystemSize = Get64(head + 32);
    j.createdAt = Get64(head + 40);
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i) j.identity.regionCrc[i] = Get32(head + 48 + 4 * i);
    j.identity.devicePath = std::move(devicePath);
    const std::uint32_t committed = Get32(head + kCommitOffset);
    if (j.blockSize != 4096 || j.sampleCount == 0 || j.sampleCount > kMaxSamples ||
        j.identity.volumeSize < j.blockSize)
        return fail("damaged: impossible sizes in the header");
    if ((Crc(head + kCommitOffset, 4) ^ headerCrc) != Get32(head + kCommitOffset + 4) ||
        committed > j.sampleCount)
        return fail("damaged or edited: the commit block does not match its checksum");
    const std::size_t recordHead = version == kVersionShortPath ? kShortRecordHead : kRecordHead;
    const std::size_t recSize = recordHead + j.blockSize;
    if (size < recordsOffset + static_cast<std::uint64_t>(committed) * recSize) {
        const std::uint64_t there = size < recordsOffset ? 0 : (size - recordsOffset) / recSize;
        return fail("truncated: " + std::to_string(committed) + " records were committed, " +
                    std::to_string(there) + " are there");
    }
    std::vector<std::uint8_t> rec(recSize);
    for (std::uint32_t i = 0; i < committed; ++i) {
        if (!file->ReadAllAt(rec.data(), recSize, recordsOffset + static_cast<std::uint64_t>(i) * recSize))
            return fail("unreadable record " + std::to_string(i));
        std::uint32_t crc = Crc(rec.data(), 28) ^ Crc(rec.data() + recordHead, j.blockSize);
        if (recordHead > kSectorCrcAt) crc ^= Crc(rec.data() + kSectorCrcAt, recordHead - kSectorCrcAt);
        JournalRecord r;
        r.offset = Get64(rec.data());
        r.ioOffset = Get64(rec.data() + 8);
        r.pattern = static_cast<std::int32_t>(Get32(rec.data() + 16));
        r.scrambledCrc = Get32(rec.data() + 20);
        const bool plausible = Get32(rec.data() + 24) == i && r.ioOffset % 512 == 0 &&
                               r.ioOffset <= j.identity.volumeSize - j.blockSize &&
                               r.offset >= kIdentityBlocks * 4096ull &&
                               (j.records.empty() || r.offset > j.records.back().offset);
        if (crc != Get32(rec.data() + 28) || !plausible)
            return fail("damaged or edited: record " + std::to_string(i) +
                        " does not match its checksum");
        for (std::size_t s = 0; recordHead > kSectorCrcAt && s < kJournalSectors; ++s)
            r.scrambledSectorCrc[s] = Get32(rec.data() + kSectorCrcAt + 4 * s);
        r.original.assign(rec.begin() + static_cast<std::ptrdiff_t>(recordHead), rec.end());
        j.records.push_back(std::move(r));
    }
    *state = JournalState::Usable;
    return j;
}

std::vector<std::string> ListJournals(const std::string& dir) {
    std::vector<std::string> names;
    if (!IsAbsolutePath(dir)) return names;
    for (std::string& name : ListFolder(dir)) {
        if (name.size() > 8 && name.ends_with(".journal")) names.push_back(std::move(name));
    }
    // Names start with the creation time in seconds.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::strtoull(a.c_str(), nullptr, 10) != std::strtoull(b.c_str(), nullptr, 10)
                   ? std::strtoull(a.c_str(), nullptr, 10) < std::strtoull(b.c_str(), nullptr, 10)
                   : a < b;
    });
    for (std::string& n : names) n = dir + PathSeparator() + n;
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
    // The cells the interrupted run shared between samples. A sample that read another
    // sample's written block back as its original shares that sample's cell; samples of one
    // batch were all read before any was written, so in one batch a shared cell shows as the
    // same original. Samples tied this way form one group; every other sample is alone.
    const std::size_t n = journal.records.size();
    std::vector<std::uint32_t> originalCrc(n);
    for (std::size_t i = 0; i < n; ++i)
        originalCrc[i] = Crc(journal.records[i].original.data(), journal.records[i].original.size());
    std::vector<std::size_t> group(n);
    std::iota(group.begin(), group.end(), std::size_t{0});
    auto root = [&](std::size_t i) {
        while (group[i] != i) i = group[i] = group[group[i]];
        return i;
    };
    std::unordered_map<std::uint32_t, std::size_t> byContent;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::uint32_t crc : {originalCrc[i], journal.records[i].scrambledCrc}) {
            auto [it, added] = byContent.emplace(crc, i);
            if (!added) group[root(i)] = root(it->second);
        }
    }
    // Per group: the blocks its samples may have left whole, and per sector position the
    // sectors they may have left when a write was cut off.
    using SectorSets = std::array<std::unordered_set<std::uint32_t>, kJournalSectors>;
    auto addSectors = [&](std::size_t i, SectorSets* sectors) {
        const JournalRecord& r = journal.records[i];
        const bool known = std::any_of(std::begin(r.scrambledSectorCrc), std::end(r.scrambledSectorCrc),
                                       [](std::uint32_t c) { return c != 0; });
        for (std::size_t k = 0; k < kJournalSectors; ++k) {
            (*sectors)[k].insert(Crc(r.original.data() + k * kJournalSector, kJournalSector));
            if (known) (*sectors)[k].insert(r.scrambledSectorCrc[k]);
        }
    };
    std::unordered_map<std::size_t, std::unordered_set<std::uint32_t>> groupBlocks;
    std::unordered_map<std::size_t, SectorSets> groupSectors;
    for (std::size_t i = 0; i < n; ++i) {
        auto& blocks = groupBlocks[root(i)];
        blocks.insert(originalCrc[i]);
        blocks.insert(journal.records[i].scrambledCrc);
        addSectors(i, &groupSectors[root(i)]);
    }
    auto madeOf = [&](const std::uint8_t* data, const std::unordered_set<std::uint32_t>& blocks,
                      const SectorSets& sectors) {
        if (blocks.count(Crc(data, journal.blockSize))) return true;
        for (std::size_t k = 0; k < kJournalSectors; ++k)
            if (!sectors[k].count(Crc(data + k * kJournalSector, kJournalSector))) return false;
        return true;
    };

    // What the interrupted run may have left in the first 64 KiB: a sample whose cell lies
    // there (a drive that repeats its addresses) wrote through it.
    std::unordered_set<std::uint32_t> runBlocks;
    SectorSets runSectors;
    for (std::size_t i = 0; i < n; ++i) {
        runBlocks.insert(journal.records[i].scrambledCrc);
        runBlocks.insert(originalCrc[i]);
        addSectors(i, &runSectors);
    }
    VolumeIdentity now;
    if (!ReadVolumeIdentity(device, journal.identity.fileSystemSize, &now)) {
        if (why) *why = "its first blocks cannot be read";
        return VolumeMatch::Unreadable;
    }
    AlignedBlock block(journal.blockSize);
    std::uint32_t same = 0;
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i) {
        if (now.regionCrc[i] == journal.identity.regionCrc[i]) {
            ++same;
            continue;
        }
        if (!device.ReadAt(i * 4096ull, block.get(), journal.blockSize)) {
            if (why) *why = "its first blocks cannot be read";
            return VolumeMatch::Unreadable;
        }
        if (!madeOf(block.get(), runBlocks, runSectors)) {
            if (why) *why = "its first 64 KiB differ: it was reformatted, or it is another drive";
            return VolumeMatch::Different;
        }
    }
    if (same < kIdentityBlocks / 2) {
        if (why) *why = "its first 64 KiB differ: it was reformatted, or it is another drive";
        return VolumeMatch::Different;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const JournalRecord& r = journal.records[i];
        if (!device.ReadAt(r.ioOffset, block.get(), journal.blockSize)) {
            if (why) *why = "the block at " + std::to_string(r.ioOffset) + " cannot be read";
            return VolumeMatch::Unreadable;
        }
        if (!madeOf(block.get(), groupBlocks[root(i)], groupSectors[root(i)])) {
            if (why)
                *why = "the block at " + std::to_string(r.ioOffset) +
                       " holds neither its original nor what the interrupted check wrote there: "
                       "the volume was changed since";
            return VolumeMatch::Different;
        }
    }
    return VolumeMatch::Same;
}

RecoveryResult RecoverVolume(const Journal& journal, const std::string& devicePath) {
    RecoveryResult result;
    // The journal is this recovery's until it is gone: a running check keeps it, and so
    // does a second recovery of the same journal.
    std::string why;
    bool exclusive = true;
    FileError failure;
    std::unique_ptr<PlatformFile> held =
        PlatformFile::OpenRegular(journal.path, PlatformFile::Access::ReadWrite, &failure);
    if (!held && failure.kind == FileFailure::NotPermitted) {
        // A journal this process may only read: a shared lock still tells a running check.
        exclusive = false;
        held = PlatformFile::OpenRegular(journal.path, PlatformFile::Access::Read, &failure);
    }
    if (!held && failure.kind != FileFailure::NotFound) {
        result.message = journal.path + ": " + failure.text;
        return result;
    }
    if (!held || held->Identity() != FileIdentity{journal.fileDevice, journal.fileInode}) {
        result.outcome = RecoveryResult::Running;
        result.message = journal.path + " was removed or replaced since it was read";
        return result;
    }
    if (!held->TryLock(exclusive)) {
        result.outcome = RecoveryResult::Running;
        result.message = std::string(kJournalRunning) + " (" + journal.path + " is held)";
        return result;
    }
    CUDiskDevice device;
    if (!device.Open(devicePath)) {
        result.outcome = RecoveryResult::Absent;
        result.message = devicePath + " is not there" +
                         (device.LastError().empty() ? "" : " (" + device.LastError() + ")");
        return result;
    }
    // A first look before taking the volume away from its user, then the real test under lock.
    if (VolumeMatch m = MatchJournalVolume(journal, device, &why); m != VolumeMatch::Same) {
        result.outcome = m == VolumeMatch::Different ? RecoveryResult::Refused : RecoveryResult::Failed;
        result.message = devicePath + " is not the interrupted volume: " + why;
        return result;
    }
    if (!device.Lock()) {
        result.outcome = RecoveryResult::Busy;
        result.message = devicePath + " is in use" +
                         (device.LastError().empty() ? "" : " (" + device.LastError() + ")") +
                         ": close the programs that use it and try again";
        return result;
    }
    if (VolumeMatch m = MatchJournalVolume(journal, device, &why); m != VolumeMatch::Same) {
        result.outcome = m == VolumeMatch::Different ? RecoveryResult::Refused : RecoveryResult::Failed;
        result.message = devicePath + " is not the interrupted volume: " + why;
        return result;
    }
    AlignedBlock out(journal.blockSize), back(journal.blockSize);
    RestoreRetry retry;
    for (auto it = journal.records.rbegin(); it != journal.records.rend(); ++it) {
        std::memcpy(out.get(), it->original.data(), journal.blockSize);
        const bool done = retry.Put([&] {
            return device.WriteAt(it->ioOffset, out.get(), journal.blockSize) &&
                   device.ReadAt(it->ioOffset, back.get(), journal.blockSize) &&
                   std::memcmp(back.get(), out.get(), journal.blockSize) == 0;
        });
        if (done)
            ++result.restored;
        else
            ++result.failed;
    }
    const bool flushed = device.Flush();
    device.Close();
    if (result.failed || !flushed) {
        result.outcome = RecoveryResult::Failed;
        result.message = std::to_string(result.failed) + " block(s) of " + devicePath +
                         " could not be put back; the journal is kept";
        return result;
    }
    if (!RemoveFile(journal.path, &failure) && failure.kind != FileFailure::NotFound) {
        result.outcome = RecoveryResult::Failed;
        result.message = "every block is back, but the journal could not be removed: " + failure.text;
        return result;
    }
    result.outcome = RecoveryResult::Recovered;
    result.message = std::to_string(result.restored) + " block(s) of " + devicePath + " put back";
    return result;
}

}  // namespace kov

/*
 * Lays out and parses the recovery journal's bytes: a 1024-byte header holding the volume
 * identity, sizes, creation time, a header checksum and a commit block, then the device path
 * padded to whole sectors, then fixed-size records, one per sample or rewritten window. The
 * encoders build each piece for JournalWriter to write at the offsets given by JournalRecordOffset
 * and kJournalCommitOffset. DecodeJournal reads them back through a caller's read callback and
 * refuses any journal whose checksums, sizes or record order fail. Format 3 is the only one
 * written; formats 1 and 2 are also read.
 */
#include "engine/journal_format.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/crc32.h"

namespace kov {

namespace {

constexpr char kMagic[8] = {'K', 'O', 'V', 'U', 'D', 'J', 'N', 'L'};
// DecodeJournal also accepts formats 2 and 1 below, but takes rewrite records only in this one.
constexpr std::uint32_t kVersion = 3;
constexpr std::uint32_t kVersionSamplesOnly = 2;
// Format 1 keeps the path inside the header, behind a 16-bit length at kPathLengthAt, and has
// 32-byte record heads without sector checksums.
constexpr std::uint32_t kVersionShortPath = 1;
constexpr std::size_t kPathOffset = 1024;
// The record head holds offset, io offset, pattern, scrambled CRC, index and record CRC, then
// per-sector CRCs of the scrambled block in bytes 32 to 63.
constexpr std::size_t kRecordHead = 64;
constexpr std::size_t kShortRecordHead = 32;  // format 1
constexpr std::size_t kSectorCrcAt = 32;
// The header checksum covers bytes 0 to 495 and is stored at 496.
constexpr std::size_t kHeaderCrcAt = 496;
constexpr std::size_t kPathLengthAt = 112;
// Format 1's inline path starts at byte 114, and 114 + 370 = 484 keeps it before the checksum at
// 496.
constexpr std::size_t kShortPathMax = 370;
// Samples and rewritten windows: a sanity bound far above any run's (a 2 TiB rewrite).
constexpr std::uint32_t kMaxSamples = 1u << 25;
constexpr std::size_t kCommitAt = static_cast<std::size_t>(kJournalCommitOffset);

// Rounds up to whole 512-byte sectors: lengths 0, 9, 512 and 513 take 0, 512, 512 and 1024 bytes.
std::size_t PathArea(std::size_t pathLength) {
    return (pathLength + 511) / 512 * 512;
}

// Fields are stored little-endian byte by byte, so the file reads the same on any host.
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
std::uint64_t Get64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

}  // namespace

std::uint32_t JournalCrc(const void* data, std::size_t n) {
    // The table is built on first use, once per process through thread-safe static initialization,
    // so journals can be encoded or decoded before any run has built it.
    static const bool built = [] {
        BuildCrcTable();
        return true;
    }();
    (void)built;
    return CalcCrc32(data, n);
}

std::vector<std::uint8_t> EncodeJournalHead(const VolumeIdentity& identity, std::uint32_t blockSize,
                                            std::uint32_t sampleCount, std::uint64_t createdAt,
                                            std::uint32_t* headerCrc) {
    const std::string& devicePath = identity.devicePath;
    // The buffer starts zero-filled, so unused header bytes and the path's padding are zero, which
    // DecodeJournal requires of the padding.
    std::vector<std::uint8_t> head(kPathOffset + PathArea(devicePath.size()), 0);
    std::memcpy(head.data(), kMagic, sizeof kMagic);
    Put32(head.data() + 8, kVersion);
    Put32(head.data() + 12, blockSize);
    Put32(head.data() + 16, sampleCount);
    Put64(head.data() + 24, identity.volumeSize);
    Put64(head.data() + 32, identity.fileSystemSize);
    Put64(head.data() + 40, createdAt);
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i)
        Put32(head.data() + 48 + 4 * i, identity.regionCrc[i]);
    Put32(head.data() + kPathLengthAt, static_cast<std::uint32_t>(devicePath.size()));
    if (!devicePath.empty())
        std::memcpy(head.data() + kPathOffset, devicePath.data(), devicePath.size());
    // The checksum is the XOR of two separate CRCs, one of the first 496 header bytes and one of
    // the path, so the path stored outside them is covered too.
    const std::uint32_t crc =
        JournalCrc(head.data(), kHeaderCrcAt) ^ JournalCrc(devicePath.data(), devicePath.size());
    Put32(head.data() + kHeaderCrcAt, crc);
    // A new journal commits zero records; JournalWriter::Commit later overwrites only this block.
    const std::array<std::uint8_t, 8> commit = EncodeJournalCommit(0, crc);
    std::memcpy(head.data() + kCommitAt, commit.data(), commit.size());
    if (headerCrc)
        *headerCrc = crc;
    return head;
}

std::array<std::uint8_t, 8> EncodeJournalCommit(std::uint32_t count, std::uint32_t headerCrc) {
    std::array<std::uint8_t, 8> commit{};
    Put32(commit.data(), count);
    // XOR with the header checksum binds the commit block to its header, so a commit copied from a
    // journal with another header fails DecodeJournal's check.
    Put32(commit.data() + 4, JournalCrc(commit.data(), 4) ^ headerCrc);
    return commit;
}

std::vector<std::uint8_t> EncodeJournalRecord(std::uint32_t index, std::uint64_t offset,
                                              std::uint64_t ioOffset, std::int32_t pattern,
                                              std::uint32_t scrambledCrc,
                                              const std::uint8_t* original,
                                              const std::uint8_t* scrambled,
                                              std::uint32_t blockSize) {
    // The vector is zero-initialized, so sector checksum slots left unfilled (no scrambled block,
    // or a block too small for them) stay zero.
    std::vector<std::uint8_t> rec(kRecordHead + blockSize);
    Put64(rec.data(), offset);
    Put64(rec.data() + 8, ioOffset);
    Put32(rec.data() + 16, static_cast<std::uint32_t>(pattern));
    Put32(rec.data() + 20, scrambledCrc);
    Put32(rec.data() + 24, index);
    for (std::size_t s = 0;
         scrambled && s < kJournalSectors && (s + 1) * kJournalSector <= blockSize; ++s)
        Put32(rec.data() + kSectorCrcAt + 4 * s,
              JournalCrc(scrambled + s * kJournalSector, kJournalSector));
    std::memcpy(rec.data() + kRecordHead, original, blockSize);
    // The record checksum skips its own field at bytes 28 to 31 and covers everything else,
    // including the sector checksums and the original block.
    const std::uint32_t crc = JournalCrc(rec.data(), 28) ^
                              JournalCrc(rec.data() + kSectorCrcAt, kRecordHead - kSectorCrcAt) ^
                              JournalCrc(rec.data() + kRecordHead, blockSize);
    Put32(rec.data() + 28, crc);
    return rec;
}

// Records follow the header and padded path back to back: path length 20, block 4096 and index 2
// give 1024 + 512 + 2 * 4160 = 9856.
std::uint64_t JournalRecordOffset(std::size_t pathLength, std::uint32_t blockSize,
                                  std::uint32_t index) {
    return kPathOffset + PathArea(pathLength) +
           static_cast<std::uint64_t>(index) * (kRecordHead + blockSize);
}

std::optional<Journal> DecodeJournal(std::uint64_t size, const JournalReadAt& readAt,
                                     std::string* why) {
    auto fail = [&](const std::string& what) -> std::optional<Journal> {
        if (why)
            *why = what;
        return std::nullopt;
    };
    std::uint8_t head[kPathOffset];
    if (size < kPathOffset || !readAt(head, sizeof head, 0))
        return fail("truncated: no complete header");
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0)
        return fail("not a kov-udisk recovery journal");
    const std::uint32_t version = Get32(head + 8);
    if (version != kVersion && version != kVersionSamplesOnly && version != kVersionShortPath)
        return fail("written by another version (format " + std::to_string(version) + ")");
    const std::uint32_t headerCrc = Get32(head + kHeaderCrcAt);
    std::string devicePath;
    std::size_t recordsOffset = kPathOffset;
    if (version == kVersionShortPath) {
        const std::size_t pathLen =
            head[kPathLengthAt] | (static_cast<std::size_t>(head[kPathLengthAt + 1]) << 8);
        if (JournalCrc(head, kHeaderCrcAt) != headerCrc)
            return fail("damaged or edited: the header does not match its checksum");
        if (pathLen > kShortPathMax)
            return fail("damaged: impossible sizes in the header");
        devicePath.assign(reinterpret_cast<const char*>(head + kPathLengthAt + 2), pathLen);
    } else {
        // The length is bounded and checked against the file size before the path area is
        // allocated and read, so a damaged length cannot ask for a huge buffer.
        const std::size_t pathLen = Get32(head + kPathLengthAt);
        if (pathLen > kJournalPathMax || size < kPathOffset + PathArea(pathLen))
            return fail("damaged or edited: the header does not match its checksum");
        std::vector<char> area(PathArea(pathLen));
        if (!area.empty() && !readAt(area.data(), area.size(), kPathOffset))
            return fail("truncated: no complete header");
        devicePath.assign(area.data(), pathLen);
        // The checksum covers only the path's own bytes, so the zero padding after it is checked
        // on its own.
        const bool padded = std::all_of(area.begin() + static_cast<std::ptrdiff_t>(pathLen),
                                        area.end(), [](char c) { return c == 0; });
        if ((JournalCrc(head, kHeaderCrcAt) ^ JournalCrc(devicePath.data(), pathLen)) !=
                headerCrc ||
            !padded)
            return fail("damaged or edited: the header does not match its checksum");
        recordsOffset = kPathOffset + PathArea(pathLen);
    }
    Journal j;
    j.blockSize = Get32(head + 12);
    j.sampleCount = Get32(head + 16);
    j.identity.volumeSize = Get64(head + 24);
    j.identity.fileSystemSize = Get64(head + 32);
    j.createdAt = Get64(head + 40);
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i)
        j.identity.regionCrc[i] = Get32(head + 48 + 4 * i);
    j.identity.devicePath = std::move(devicePath);
    const std::uint32_t committed = Get32(head + kCommitAt);
    // Only 4096-byte blocks are accepted; requiring volumeSize of at least blockSize also keeps
    // volumeSize - blockSize in the record checks from wrapping around.
    if (j.blockSize != 4096 || j.sampleCount == 0 || j.sampleCount > kMaxSamples ||
        j.identity.volumeSize < j.blockSize)
        return fail("damaged: impossible sizes in the header");
    // The commit count is used only once its own checksum, bound to headerCrc, matches, and it may
    // not exceed sampleCount.
    if ((JournalCrc(head + kCommitAt, 4) ^ headerCrc) != Get32(head + kCommitAt + 4) ||
        committed > j.sampleCount)
        return fail("damaged or edited: the commit block does not match its checksum");
    const std::size_t recordHead = version == kVersionShortPath ? kShortRecordHead : kRecordHead;
    const std::size_t recSize = recordHead + j.blockSize;
    // With a path length of 9, records start at 1536; with 4160-byte records, 3 committed need a
    // file of at least 1536 + 12480 = 14016 bytes.
    if (size < recordsOffset + static_cast<std::uint64_t>(committed) * recSize) {
        const std::uint64_t there = size < recordsOffset ? 0 : (size - recordsOffset) / recSize;
        return fail("truncated: " + std::to_string(committed) + " records were committed, " +
                    std::to_string(there) + " are there");
    }
    std::vector<std::uint8_t> rec(recSize);
    std::uint64_t lastSample = 0;
    bool rewrites = false;
    std::unordered_set<std::uint64_t> rewritten;
    for (std::uint32_t i = 0; i < committed; ++i) {
        if (!readAt(rec.data(), recSize, recordsOffset + static_cast<std::uint64_t>(i) * recSize))
            return fail("unreadable record " + std::to_string(i));
        std::uint32_t crc =
            JournalCrc(rec.data(), 28) ^ JournalCrc(rec.data() + recordHead, j.blockSize);
        if (recordHead > kSectorCrcAt)
            crc ^= JournalCrc(rec.data() + kSectorCrcAt, recordHead - kSectorCrcAt);
        JournalRecord r;
        r.offset = Get64(rec.data());
        r.ioOffset = Get64(rec.data() + 8);
        r.pattern = static_cast<std::int32_t>(Get32(rec.data() + 16));
        r.scrambledCrc = Get32(rec.data() + 20);
        // A record must sit at its own index, name a 512-aligned io offset whose whole block lies
        // inside the volume, and start past the identity blocks.
        bool plausible = Get32(rec.data() + 24) == i && r.ioOffset % 512 == 0 &&
                         r.ioOffset <= j.identity.volumeSize - j.blockSize &&
                         r.offset >= kIdentityBlocks * 4096ull;
        if (r.pattern == kRewritePattern && version == kVersion) {
            // A rewritten window: after the samples, at its own aligned offset, once.
            plausible = plausible && r.offset == r.ioOffset && r.offset % kRewriteAlign == 0 &&
                        rewritten.insert(r.offset).second;
            rewrites = true;
        } else {
            // Samples must all precede any rewrite, and each one's offset must exceed the previous
            // sample's.
            plausible = plausible && r.pattern >= 0 && !rewrites &&
                        (lastSample == 0 || r.offset > lastSample);
            lastSample = r.offset;
        }
        if (crc != Get32(rec.data() + 28) || !plausible)
            return fail("damaged or edited: record " + std::to_string(i) +
                        " does not match its checksum");
        // Format 1 records have no sector checksums, so scrambledSectorCrc keeps the value
        // JournalRecord gives it.
        for (std::size_t s = 0; recordHead > kSectorCrcAt && s < kJournalSectors; ++s)
            r.scrambledSectorCrc[s] = Get32(rec.data() + kSectorCrcAt + 4 * s);
        // The original block is the rest of the record after its head, blockSize bytes.
        r.original.assign(rec.begin() + static_cast<std::ptrdiff_t>(recordHead), rec.end());
        j.records.push_back(std::move(r));
    }
    return j;
}

}  // namespace kov

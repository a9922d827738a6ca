// The bytes of a recovery journal: what a run writes down before it changes a block, and how
// those bytes are read back and checked. Nothing here touches a file or a device; the journal
// file (journal.h) and the recovery (journal_recovery.h) build on it.
//
// Layout, little-endian:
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
// A record may also stand for a window that outlasting the drive's cache rewrote with new
// content (format 3): its pattern is kRewritePattern, its offset and I/O offset are the
// window's, and its original is the block the window began with. Such records follow every
// sample's record, in the order the windows were written, never twice for one window.
// Format 2 is format 3 without them.
// Format 1 kept at most 370 bytes of the path inside the header (length in two bytes at
// 112, path from 114, covered by the header CRC), its records from 1024 and without the
// sector CRCs (32 bytes before the block); journals of that format are still read, so that
// an interruption before an upgrade is put back after.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kov {

constexpr std::uint32_t kIdentityBlocks = 16;  // the first 64 KiB, never sampled by a run

// What tells one volume from another: its size and the content of its first 64 KiB (boot
// sector, superblock, volume serial), which a check never samples.
struct VolumeIdentity {
    std::string devicePath;  // where the volume was; a hint for finding it, never proof
    std::uint64_t volumeSize = 0;
    std::uint64_t fileSystemSize = 0;
    std::uint32_t regionCrc[kIdentityBlocks] = {};
};

// A write cut off by a power loss or a kill may leave a block part old and part new, a
// sector at a time: the journal keeps the CRC of each sector of what it writes, so that such a
// block is still known for what the run left there.
constexpr std::size_t kJournalSector = 512;
constexpr std::size_t kJournalSectors = 8;  // of a 4096-byte block

// The pattern of a record that stands for a rewritten window rather than a sample.
constexpr std::int32_t kRewritePattern = -1;
// Rewritten windows start at multiples of this.
constexpr std::uint64_t kRewriteAlign = 64 * 1024;

struct JournalRecord {
    std::uint64_t offset = 0;    // the sample's offset in the plan
    std::uint64_t ioOffset = 0;  // where its block is read and written
    std::int32_t pattern = 0;
    std::uint32_t scrambledCrc = 0;
    // CRC-32 of each 512-byte sector of the block written for the sample; all 0 when unknown
    // (journals of format 1).
    std::uint32_t scrambledSectorCrc[kJournalSectors] = {};
    std::vector<std::uint8_t> original;
};

struct Journal {
    std::string path;
    VolumeIdentity identity;
    std::uint32_t blockSize = 0;
    std::uint32_t sampleCount = 0;
    std::uint64_t createdAt = 0;         // seconds since the epoch
    std::vector<JournalRecord> records;  // committed records, in plan order
    std::uint64_t fileDevice = 0;        // the journal file itself, as it was read
    std::uint64_t fileInode = 0;
};

// The longest device path a journal keeps: a sanity bound far above any real path.
constexpr std::size_t kJournalPathMax = 65536;
// Where the commit block lies in the file.
constexpr std::uint64_t kJournalCommitOffset = 512;

// CRC-32 as the journal uses it (the table is built on first use).
std::uint32_t JournalCrc(const void* data, std::size_t n);

// The start of a journal, up to its first record: header, commit block (nothing committed)
// and device path, for identity with identity.devicePath as it stands (at most
// kJournalPathMax bytes). *headerCrc receives the CRC every commit block chains to.
std::vector<std::uint8_t> EncodeJournalHead(const VolumeIdentity& identity, std::uint32_t blockSize,
                                            std::uint32_t sampleCount, std::uint64_t createdAt,
                                            std::uint32_t* headerCrc);
// The commit block's first 8 bytes saying that count records are durable.
std::array<std::uint8_t, 8> EncodeJournalCommit(std::uint32_t count, std::uint32_t headerCrc);
// Record number index of a journal of blockSize-byte blocks; scrambled may be null (its
// sectors are then not kept).
std::vector<std::uint8_t> EncodeJournalRecord(std::uint32_t index, std::uint64_t offset,
                                              std::uint64_t ioOffset, std::int32_t pattern,
                                              std::uint32_t scrambledCrc,
                                              const std::uint8_t* original,
                                              const std::uint8_t* scrambled,
                                              std::uint32_t blockSize);
// Where record number index starts in a journal whose device path is pathLength bytes long.
std::uint64_t JournalRecordOffset(std::size_t pathLength, std::uint32_t blockSize,
                                  std::uint32_t index);

// Reads a journal of size bytes through readAt (false: those bytes could not be read) and
// checks every part of it against its checksum and against what a run can have written.
// nullopt with *why set (without the file's name) when it does not hold together. Only the
// committed records are read, so a file padded with garbage costs nothing.
using JournalReadAt = std::function<bool(void* buffer, std::size_t length, std::uint64_t offset)>;
std::optional<Journal> DecodeJournal(std::uint64_t size, const JournalReadAt& readAt,
                                     std::string* why);

}  // namespace kov

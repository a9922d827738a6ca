/*
 * Tells whether a device still holds a journal's volume as the interrupted run left it, then
 * writes each journaled original back. MatchJournalVolume compares the size and the CRCs of the
 * first 64 KiB. It then checks every record's block against what its group of cell-sharing samples
 * may have left. Records are grouped by union-find over the CRCs of their originals and written
 * blocks. RecoverVolume first locks the journal file, then matches the volume twice (before and
 * after locking the device). It restores newest first with read-back checks, flushes, and removes
 * the journal only if nothing failed.
 */
#include "engine/journal_recovery.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "base/aligned_buffer.h"
#include "engine/platform_file.h"
#include "engine/restore_retry.h"
#include "engine/volume_device.h"

namespace kov {

namespace {

// Journal blocks go to and come from the volume with unbuffered I/O.
struct AlignedBlock : AlignedBuffer {
    // Alignment is 4096 bytes; the size is whatever the caller asks, which here is the journal's
    // block size or 64 KiB.
    explicit AlignedBlock(std::size_t n) : AlignedBuffer(4096, n) {}
};

}  // namespace

bool ReadVolumeIdentity(CUDiskDevice& device, std::uint64_t fileSystemSize,
                        VolumeIdentity* identity) {
    // Both sizes are filled in even when the call then returns false.
    identity->volumeSize = device.Size();
    identity->fileSystemSize = fileSystemSize;
    // A volume under 16 × 4096 = 65536 bytes has no identity region and is refused.
    if (identity->volumeSize < kIdentityBlocks * 4096ull)
        return false;
    AlignedBlock region(kIdentityBlocks * 4096);
    if (!region.get() || !device.ReadAt(0, region.get(), kIdentityBlocks * 4096))
        return false;
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i)
        identity->regionCrc[i] = JournalCrc(region.get() + i * 4096, 4096);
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
    // Each original's CRC is computed once; it serves both the grouping and the per-group block
    // sets.
    std::vector<std::uint32_t> originalCrc(n);
    for (std::size_t i = 0; i < n; ++i)
        originalCrc[i] =
            JournalCrc(journal.records[i].original.data(), journal.records[i].original.size());
    std::vector<std::size_t> group(n);
    std::iota(group.begin(), group.end(), std::size_t{0});
    // Find with path halving: each step points a node at its grandparent, so chains stay short.
    auto root = [&](std::size_t i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    // Maps a CRC to the first record seen with it. Example: record 0 wrote a block with CRC X, and
    // record 3's original also has CRC X because it read that block back. Record 3's emplace then
    // fails, and the two groups are merged.
    std::unordered_map<std::uint32_t, std::size_t> byContent;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::uint32_t crc : {originalCrc[i], journal.records[i].scrambledCrc}) {
            auto [it, added] = byContent.emplace(crc, i);
            if (!added)
                group[root(i)] = root(it->second);
        }
    }
    // Per group: the blocks its samples may have left whole, and per sector position the
    // sectors they may have left when a write was cut off.
    using SectorSets = std::array<std::unordered_set<std::uint32_t>, kJournalSectors>;
    auto addSectors = [&](std::size_t i, SectorSets* sectors) {
        const JournalRecord& r = journal.records[i];
        // Format 1 records keep all-zero sector CRCs, so only the original's sectors are admitted
        // for them.
        const bool known =
            std::any_of(std::begin(r.scrambledSectorCrc), std::end(r.scrambledSectorCrc),
                        [](std::uint32_t c) { return c != 0; });
        for (std::size_t k = 0; k < kJournalSectors; ++k) {
            (*sectors)[k].insert(
                JournalCrc(r.original.data() + k * kJournalSector, kJournalSector));
            if (known)
                (*sectors)[k].insert(r.scrambledSectorCrc[k]);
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
    // A block passes whole if its CRC is in the set. Otherwise each of its eight sectors must
    // match some admitted sector at the same position. This lets a torn write mix sectors from
    // different samples of the group.
    auto madeOf = [&](const std::uint8_t* data, const std::unordered_set<std::uint32_t>& blocks,
                      const SectorSets& sectors) {
        if (blocks.count(JournalCrc(data, journal.blockSize)))
            return true;
        for (std::size_t k = 0; k < kJournalSectors; ++k)
            if (!sectors[k].count(JournalCrc(data + k * kJournalSector, kJournalSector)))
                return false;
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
        if (why)
            *why = "its first blocks cannot be read";
        return VolumeMatch::Unreadable;
    }
    AlignedBlock block(journal.blockSize);
    std::uint32_t same = 0;
    // A block whose CRC still matches is counted; a changed one is read again and must be made of
    // the run's content.
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i) {
        if (now.regionCrc[i] == journal.identity.regionCrc[i]) {
            ++same;
            continue;
        }
        if (!device.ReadAt(i * 4096ull, block.get(), journal.blockSize)) {
            if (why)
                *why = "its first blocks cannot be read";
            return VolumeMatch::Unreadable;
        }
        if (!madeOf(block.get(), runBlocks, runSectors)) {
            if (why)
                *why = "its first 64 KiB differ: it was reformatted, or it is another drive";
            return VolumeMatch::Different;
        }
    }
    // At least 8 of the 16 identity blocks must be unchanged. Even if all changed ones are made of
    // run content, 9 changed blocks still refuse.
    if (same < kIdentityBlocks / 2) {
        if (why)
            *why = "its first 64 KiB differ: it was reformatted, or it is another drive";
        return VolumeMatch::Different;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const JournalRecord& r = journal.records[i];
        if (!device.ReadAt(r.ioOffset, block.get(), journal.blockSize)) {
            if (why)
                *why = "the block at " + std::to_string(r.ioOffset) + " cannot be read";
            return VolumeMatch::Unreadable;
        }
        // Each record's block is checked only against its own group's content, not the whole
        // run's.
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
    // Read-write access takes an exclusive lock. If only read access is permitted, a shared lock
    // is taken instead, which still conflicts with a running check's lock.
    bool exclusive = true;
    FileError failure;
    std::unique_ptr<PlatformFile> held =
        PlatformFile::OpenRegular(journal.path, PlatformFile::Access::ReadWrite, &failure);
    if (!held && failure.kind == FileFailure::NotPermitted) {
        // A journal this process may only read: a shared lock still tells a running check.
        exclusive = false;
        held = PlatformFile::OpenRegular(journal.path, PlatformFile::Access::Read, &failure);
    }
    // A missing file is not an error here; it falls to the "removed or replaced" answer below.
    if (!held && failure.kind != FileFailure::NotFound) {
        result.message = journal.path + ": " + failure.text;
        return result;
    }
    // The open file must be the one decoded (same device and inode). A new file at the same path
    // is not recovered.
    if (!held || held->Identity() != FileIdentity{journal.fileDevice, journal.fileInode}) {
        result.outcome = RecoveryResult::Running;
        result.message = journal.path + " was removed or replaced since it was read";
        return result;
    }
    // Fails while a running check or another recovery of this journal holds the lock.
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
        result.outcome =
            m == VolumeMatch::Different ? RecoveryResult::Refused : RecoveryResult::Failed;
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
    // Repeated under the device lock, since the volume could have changed between the first match
    // and the lock.
    if (VolumeMatch m = MatchJournalVolume(journal, device, &why); m != VolumeMatch::Same) {
        result.outcome =
            m == VolumeMatch::Different ? RecoveryResult::Refused : RecoveryResult::Failed;
        result.message = devicePath + " is not the interrupted volume: " + why;
        return result;
    }
    AlignedBlock out(journal.blockSize), back(journal.blockSize);
    RestoreRetry retry;
    // Newest first: where several samples share a cell, each later one recorded an earlier one's
    // block as its original. Writing in reverse therefore ends with the earliest original, which
    // is the content from before the run.
    for (auto it = journal.records.rbegin(); it != journal.records.rend(); ++it) {
        std::memcpy(out.get(), it->original.data(), journal.blockSize);
        // Each attempt writes, reads back and compares. A write that reads back different bytes
        // counts as a failed attempt.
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
    // Flushed even after failures; a failed flush keeps the journal just as a failed block does.
    const bool flushed = device.Flush();
    device.Close();
    if (result.failed || !flushed) {
        result.outcome = RecoveryResult::Failed;
        result.message = std::to_string(result.failed) + " block(s) of " + devicePath +
                         " could not be put back; the journal is kept";
        return result;
    }
    // A journal already gone by now counts as removed.
    if (!RemoveFile(journal.path, &failure) && failure.kind != FileFailure::NotFound) {
        result.outcome = RecoveryResult::Failed;
        result.message =
            "every block is back, but the journal could not be removed: " + failure.text;
        return result;
    }
    result.outcome = RecoveryResult::Recovered;
    result.message = std::to_string(result.restored) + " block(s) of " + devicePath + " put back";
    return result;
}

}  // namespace kov

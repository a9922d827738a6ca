// A journal file is outside input by the time it is read back: a crash, a full disk or a
// person may have cut or edited it. Whatever its bytes, decoding answers a journal that holds
// together or a refusal; it never puts back a block of the wrong size, more records than the
// run planned, a block outside the volume, or a window twice. What decodes encodes back to the same
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/journal_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    const auto journal = kov::DecodeJournal(
        size,
        [&](void* buffer, std::size_t length, std::uint64_t offset) {
            if (offset > size || length > size - offset)
                return false;
            std::memcpy(buffer, data + offset, length);
            return true;
        },
        &why);
    if (!journal) {
        if (why.empty())
            std::abort();  // a refusal always says why
        return 0;
    }
    if (journal->blockSize == 0)
        std::abort();
    if (journal->records.size() > journal->sampleCount)
        std::abort();
    // Samples in plan order, then rewritten windows, each once and where it was written.
    std::uint64_t previous = 0;
    bool rewrites = false;
    std::set<std::uint64_t> windows;
    for (const kov::JournalRecord& r : journal->records) {
        if (r.original.size() != journal->blockSize)
            std::abort();
        if (r.ioOffset + journal->blockSize > journal->identity.volumeSize)
            std::abort();
        if (r.pattern == kov::kRewritePattern) {
            rewrites = true;
            if (r.offset != r.ioOffset || r.offset % kov::kRewriteAlign != 0)
                std::abort();
            if (!windows.insert(r.offset).second)
                std::abort();
            continue;
        }
        if (rewrites || r.pattern < 0 || r.offset <= previous)
            std::abort();
        previous = r.offset;
    }
    // A journal of the current format is read back as it was written: encoding what was
    // decoded gives the same header and records.
    std::uint32_t headerCrc = 0;
    const std::vector<std::uint8_t> head =
        kov::EncodeJournalHead(journal->identity, journal->blockSize, journal->sampleCount,
                               journal->createdAt, &headerCrc);
    if (head.size() <= size && std::memcmp(head.data(), data, 512) == 0) {
        if (std::memcmp(head.data() + 1024, data + 1024, head.size() - 1024) != 0)
            std::abort();
        const auto commit = kov::EncodeJournalCommit(
            static_cast<std::uint32_t>(journal->records.size()), headerCrc);
        if (std::memcmp(commit.data(), data + kov::kJournalCommitOffset, commit.size()) != 0)
            std::abort();
        for (std::uint32_t i = 0; i < journal->records.size(); ++i) {
            const kov::JournalRecord& r = journal->records[i];
            const std::vector<std::uint8_t> rec =
                kov::EncodeJournalRecord(i, r.offset, r.ioOffset, r.pattern, r.scrambledCrc,
                                         r.original.data(), nullptr, journal->blockSize);
            const std::uint64_t at = kov::JournalRecordOffset(journal->identity.devicePath.size(),
                                                              journal->blockSize, i);
            // Without the scrambled block the sector CRCs and the record's CRC differ; the rest
            // must not.
            if (std::memcmp(rec.data(), data + at, 28) != 0)
                std::abort();
            if (std::memcmp(rec.data() + 64, data + at + 64, journal->blockSize) != 0)
                std::abort();
        }
    }
    return 0;
}

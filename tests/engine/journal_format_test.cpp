// The journal's bytes without a file: what a run writes decodes to what it meant, journals of
// the first format are still read, and records whose checksums were made again still have
// to be records a run can have written.
#include "engine/journal_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kov {
namespace {

constexpr std::uint32_t kBlock = 4096;

struct Bytes {
    std::vector<std::uint8_t> data;

    void At(std::uint64_t offset, const std::vector<std::uint8_t>& part) {
        if (data.size() < offset + part.size())
            data.resize(offset + part.size());
        std::memcpy(data.data() + offset, part.data(), part.size());
    }
    std::optional<Journal> Decode(std::string* why) const {
        return DecodeJournal(
            data.size(),
            [this](void* buffer, std::size_t length, std::uint64_t offset) {
                if (offset > data.size() || length > data.size() - offset)
                    return false;
                std::memcpy(buffer, data.data() + offset, length);
                return true;
            },
            why);
    }
};

std::vector<std::uint8_t> Block(std::uint8_t seed) {
    std::vector<std::uint8_t> b(kBlock);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

VolumeIdentity Identity(const std::string& path) {
    VolumeIdentity id;
    id.devicePath = path;
    id.volumeSize = 64ull << 20;
    id.fileSystemSize = 60ull << 20;
    for (std::uint32_t i = 0; i < kIdentityBlocks; ++i)
        id.regionCrc[i] = 0x1000 + i;
    return id;
}

struct Sample {
    std::uint64_t offset, ioOffset;
    std::int32_t pattern;
};

// A journal as a run writes it: its head, then records, count of them committed.
Bytes Written(const VolumeIdentity& id, const std::vector<Sample>& samples, std::uint32_t committed,
              std::uint32_t sampleCount = 10) {
    Bytes b;
    std::uint32_t headerCrc = 0;
    b.At(0, EncodeJournalHead(id, kBlock, sampleCount, 1700000000, &headerCrc));
    for (std::uint32_t i = 0; i < samples.size(); ++i) {
        const auto original = Block(static_cast<std::uint8_t>(i));
        const auto scrambled = Block(static_cast<std::uint8_t>(0x80 + i));
        b.At(JournalRecordOffset(id.devicePath.size(), kBlock, i),
             EncodeJournalRecord(i, samples[i].offset, samples[i].ioOffset, samples[i].pattern,
                                 JournalCrc(scrambled.data(), kBlock), original.data(),
                                 scrambled.data(), kBlock));
    }
    const auto commit = EncodeJournalCommit(committed, headerCrc);
    b.At(kJournalCommitOffset, {commit.begin(), commit.end()});
    return b;
}

// Two samples, then the windows that outlasting the drive's cache rewrote, in the order they
// were written (anywhere on the volume), the last never committed.
const std::vector<Sample> kSamples = {{1ull << 20, 1ull << 20, 3},
                                      {40ull << 20, (40ull << 20) + 512, 98},
                                      {9ull << 20, 9ull << 20, kRewritePattern},
                                      {2ull << 20, 2ull << 20, kRewritePattern}};

TEST(JournalFormat, WhatIsWrittenDecodesToWhatWasMeant) {
    for (const std::string& path :
         {std::string("/dev/sdb1"), std::string(3000, 'p'), std::string()}) {
        SCOPED_TRACE(path.size());
        Bytes b = Written(Identity(path), kSamples, 3);
        b.data.resize(b.data.size() + 777, 0xEE);  // what follows the records counts for nothing
        std::string why;
        const auto j = b.Decode(&why);
        ASSERT_TRUE(j) << why;
        EXPECT_EQ(j->identity.devicePath, path);
        EXPECT_EQ(j->identity.volumeSize, 64ull << 20);
        EXPECT_EQ(j->identity.fileSystemSize, 60ull << 20);
        EXPECT_EQ(j->identity.regionCrc[15], 0x100fu);
        EXPECT_EQ(j->blockSize, kBlock);
        EXPECT_EQ(j->sampleCount, 10u);
        EXPECT_EQ(j->createdAt, 1700000000u);
        ASSERT_EQ(j->records.size(), 3u);  // the fourth was never committed
        for (std::uint32_t i = 0; i < 3; ++i) {
            const JournalRecord& r = j->records[i];
            EXPECT_EQ(r.offset, kSamples[i].offset);
            EXPECT_EQ(r.ioOffset, kSamples[i].ioOffset);
            EXPECT_EQ(r.pattern, kSamples[i].pattern);
            EXPECT_EQ(r.original, Block(static_cast<std::uint8_t>(i)));
            const auto scrambled = Block(static_cast<std::uint8_t>(0x80 + i));
            EXPECT_EQ(r.scrambledCrc, JournalCrc(scrambled.data(), kBlock));
            for (std::size_t s = 0; s < kJournalSectors; ++s)
                EXPECT_EQ(r.scrambledSectorCrc[s],
                          JournalCrc(scrambled.data() + s * kJournalSector, kJournalSector));
        }
    }
}

// A journal left by the first format (path inside the header, records without the sectors'
// CRCs) must still put its volume back after an upgrade.
TEST(JournalFormat, FirstFormatJournalsAreStillRead) {
    auto put32 = [](std::uint8_t* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto put64 = [](std::uint8_t* p, std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const std::string path = "/dev/sdc1";
    std::vector<std::uint8_t> file(1024, 0);
    std::memcpy(file.data(), "KOVUDJNL", 8);
    put32(&file[8], 1);
    put32(&file[12], kBlock);
    put32(&file[16], 4);
    put64(&file[24], 32ull << 20);
    put64(&file[32], 30ull << 20);
    put64(&file[40], 1600000000);
    file[112] = static_cast<std::uint8_t>(path.size());
    std::memcpy(&file[114], path.data(), path.size());
    const std::uint32_t headerCrc = JournalCrc(file.data(), 496);
    put32(&file[496], headerCrc);
    put32(&file[512], 1);
    put32(&file[516], JournalCrc(&file[512], 4) ^ headerCrc);
    std::vector<std::uint8_t> rec(32 + kBlock, 0);
    put64(&rec[0], 2ull << 20);
    put64(&rec[8], 2ull << 20);
    put32(&rec[16], 5);
    put32(&rec[20], 0xABCD);
    put32(&rec[24], 0);
    const auto original = Block(9);
    std::memcpy(&rec[32], original.data(), kBlock);
    put32(&rec[28], JournalCrc(rec.data(), 28) ^ JournalCrc(&rec[32], kBlock));
    file.insert(file.end(), rec.begin(), rec.end());

    Bytes b{file};
    std::string why;
    const auto j = b.Decode(&why);
    ASSERT_TRUE(j) << why;
    EXPECT_EQ(j->identity.devicePath, path);
    EXPECT_EQ(j->identity.volumeSize, 32ull << 20);
    ASSERT_EQ(j->records.size(), 1u);
    EXPECT_EQ(j->records[0].ioOffset, 2ull << 20);
    EXPECT_EQ(j->records[0].scrambledCrc, 0xABCDu);
    EXPECT_EQ(j->records[0].original, original);
    EXPECT_EQ(j->records[0].scrambledSectorCrc[0], 0u);  // unknown in that format

    b.data[114] ^= 1;  // its header checksum still guards the path
    EXPECT_FALSE(b.Decode(&why));
    EXPECT_NE(why.find("header"), std::string::npos) << why;
}

// The format before rewritten windows is still read; a window record in it is not one its
// runs can have written.
TEST(JournalFormat, TheFormatWithoutRewritesIsStillRead) {
    auto asFormat2 = [](Bytes b, const std::string& path) {
        b.data[8] = 2;
        const std::uint32_t crc =
            JournalCrc(b.data.data(), 496) ^ JournalCrc(path.data(), path.size());
        const std::uint32_t commit = JournalCrc(b.data.data() + kJournalCommitOffset, 4) ^ crc;
        for (int i = 0; i < 4; ++i) {
            b.data[496 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
            b.data[kJournalCommitOffset + 4 + i] = static_cast<std::uint8_t>(commit >> (8 * i));
        }
        return b;
    };
    const std::string path = "/dev/sdb1";
    const std::vector<Sample> samples(kSamples.begin(), kSamples.begin() + 2);
    std::string why;
    const auto j = asFormat2(Written(Identity(path), samples, 2), path).Decode(&why);
    ASSERT_TRUE(j) << why;
    EXPECT_EQ(j->records.size(), 2u);
    EXPECT_FALSE(asFormat2(Written(Identity(path), kSamples, 3), path).Decode(&why));
    EXPECT_NE(why.find("record 2"), std::string::npos) << why;
}

// Checksums say the bytes are as written, not that a run wrote them: a record made again with
// a right checksum must still be one a run can have written, or the recovery would write a
// block where no sample ever was.
TEST(JournalFormat, RecordsARunCannotHaveWrittenAreRefused) {
    const std::uint64_t volume = 64ull << 20;
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        std::uint32_t sampleCount;
        const char* says;
    } cases[] = {
        {"a block past the end of the volume", {{1 << 20, volume - 2048, 0}}, 10, "record 0"},
        {"a block not on a sector", {{1 << 20, (1 << 20) + 100, 0}}, 10, "record 0"},
        {"a sample in the first 64 KiB", {{4096, 4096, 0}}, 10, "record 0"},
        {"samples out of plan order",
         {{2 << 20, 2 << 20, 0}, {1 << 20, 1 << 20, 0}},
         10,
         "record 1"},
        {"more records committed than samples planned",
         {{1 << 20, 1 << 20, 0}, {2 << 20, 2 << 20, 0}},
         1,
         "commit"},
        {"a sample after a rewritten window",
         {{1 << 20, 1 << 20, 0}, {3 << 20, 3 << 20, kRewritePattern}, {5 << 20, 5 << 20, 1}},
         10,
         "record 2"},
        {"a window rewritten twice",
         {{1 << 20, 1 << 20, 0},
          {3 << 20, 3 << 20, kRewritePattern},
          {3 << 20, 3 << 20, kRewritePattern}},
         10,
         "record 2"},
        {"a rewritten window off its alignment",
         {{(3 << 20) + 4096, (3 << 20) + 4096, kRewritePattern}},
         10,
         "record 0"},
        {"a rewritten window written elsewhere",
         {{3 << 20, 4 << 20, kRewritePattern}},
         10,
         "record 0"},
        {"a rewritten window in the first 64 KiB", {{0, 0, kRewritePattern}}, 10, "record 0"},
        {"a pattern no run draws", {{1 << 20, 1 << 20, -7}}, 10, "record 0"},
        {"no samples planned", {}, 0, "impossible sizes"},
        {"more samples than any plan has", {}, (1u << 25) + 1, "impossible sizes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b = Written(Identity("/dev/sdb1"), c.samples,
                                static_cast<std::uint32_t>(c.samples.size()), c.sampleCount);
        std::string why;
        EXPECT_FALSE(b.Decode(&why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace kov

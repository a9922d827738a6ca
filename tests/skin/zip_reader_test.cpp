// The zip reader the skin packages use where there is no libzip: it reads what real writers
// write (libzip, libarchive through `cmake -E tar`, and data written before its sizes were
// known), and refuses archives and entries that are inconsistent, hold more or less than they
// say, or need what it does not do (ZIP64, encryption, other methods). The archives are built
// here, header field by header field, so that each case tells exactly one lie.
#include "skin/engine/zip_reader.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kov::vantle {
namespace {

// Produces raw deflate with negative window bits, which means no zlib header or checksum, as ZIP
// method 8 stores it. The buffer is sized by deflateBound so a single Z_FINISH completes, and it
// is then trimmed to total_out.
std::string Deflate(const std::string& data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The CRC-32 of the unpacked data, the checksum both ZIP headers carry.
std::uint32_t Crc(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// One entry as both of its headers state it; every field can be made to lie.
struct Record {
    // name is written to the central directory and localName to the local header. MakeRecord makes
    // them equal, and tests change one to make the two disagree.
    std::string name, localName;
    // In flags, value 1 marks encryption and value 8 announces a data descriptor, as the tests use
    // them. method 0 stores and method 8 deflates. A nonzero startDisk puts the entry on another
    // disk.
    std::uint16_t flags = 0, localFlags = 0, method = 0, localMethod = 0, startDisk = 0;
    // crc, packedSize and size are the directory's values, and a streamed record's descriptor also
    // carries them. The local ones are what the local header states.
    std::uint32_t crc = 0, packedSize = 0, size = 0;
    std::uint32_t localCrc = 0, localPackedSize = 0, localSize = 0;
    std::string packed;       // the data as it lies in the archive
    bool descriptor = false;  // sizes follow the data; the local header has zeros
};

// Builds a record whose two headers agree. It is deflated unless deflate is false, packedSize is
// the length of packed, and size is the length of the unpacked data.
Record MakeRecord(const std::string& name, const std::string& data, bool deflate = true) {
    Record r;
    r.name = r.localName = name;
    r.method = r.localMethod = deflate ? 8 : 0;
    r.packed = deflate ? Deflate(data) : data;
    r.crc = r.localCrc = Crc(data);
    r.packedSize = r.localPackedSize = static_cast<std::uint32_t>(r.packed.size());
    r.size = r.localSize = static_cast<std::uint32_t>(data.size());
    return r;
}

// Sizes written after the data, as streaming writers do.
Record Streamed(Record r) {
    // Flag 8 is set in both headers, and the local crc and sizes become zero.
    r.flags = r.localFlags = 8;
    r.localCrc = r.localPackedSize = r.localSize = 0;
    r.descriptor = true;
    return r;
}

struct Archive {
    std::vector<Record> records;
    std::string comment;
    // Writes a ZIP64 end locator with zeroed fields just before the end record.
    bool zip64Locator = false;
    int countOnDisk = -1, count = -1;  // -1: the number of records
    // Written both as this disk's number and as the number of the disk where the directory starts.
    std::uint16_t disk = 0;
    std::int64_t directoryShift = 0;  // added to the directory's stated offset
    std::string directoryTail;        // after the directory's records, counted in its size
    std::string trailing;             // after the end record
};

// Writes little-endian, as every ZIP field is. v is 32 bits but only its low 16 are written, so
// 0x10005 becomes 0x0005.
void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Lays out the archive in ZIP order. Each record writes its local header and name, then its data,
// then a descriptor when streamed. The central directory, built alongside, comes next, then any
// ZIP64 locator, then the end record with counts, directory size and offset, comment, and trailing
// bytes. Extra fields, times and attributes are always zero.
std::string Write(const Archive& a) {
    std::string out, directory;
    for (const Record& r : a.records) {
        // Taken before writing, so the directory record can point back at this local header.
        const auto offset = static_cast<std::uint32_t>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, r.localFlags);
        Put16(out, r.localMethod);
        Put32(out, 0);  // time and date
        Put32(out, r.localCrc);
        Put32(out, r.localPackedSize);
        Put32(out, r.localSize);
        Put16(out, static_cast<std::uint32_t>(r.localName.size()));
        Put16(out, 0);
        out += r.localName;
        out += r.packed;
        // A streamed record's true crc and sizes appear only here and in the directory, since its
        // local header holds zeros.
        if (r.descriptor) {
            Put32(out, 0x08074b50);
            Put32(out, r.crc);
            Put32(out, r.packedSize);
            Put32(out, r.size);
        }
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, r.flags);
        Put16(directory, r.method);
        Put32(directory, 0);
        Put32(directory, r.crc);
        Put32(directory, r.packedSize);
        Put32(directory, r.size);
        Put16(directory, static_cast<std::uint32_t>(r.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        // After the name length come the extra and comment lengths, then the start disk, the
        // internal and external attributes, and the offset of the local header.
        Put16(directory, r.startDisk);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += r.name;
    }
    // The tail is counted in the stated directory size but is not a record, so parsing the stated
    // number of records leaves bytes over.
    directory += a.directoryTail;
    const auto directoryStart = static_cast<std::uint32_t>(out.size());
    out += directory;
    if (a.zip64Locator) {
        Put32(out, 0x07064b50);
        out.append(16, '\0');
    }
    const auto records = static_cast<std::uint32_t>(a.records.size());
    Put32(out, 0x06054b50);
    Put16(out, a.disk);
    Put16(out, a.disk);
    // -1 stands for the real record count. Any other value is written as given, so a count can
    // disagree with the records.
    Put16(out, a.countOnDisk < 0 ? records : static_cast<std::uint32_t>(a.countOnDisk));
    Put16(out, a.count < 0 ? records : static_cast<std::uint32_t>(a.count));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    // Only the stated offset moves, not the bytes. For example, -1 points one byte before the
    // directory's first record.
    Put32(out, static_cast<std::uint32_t>(directoryStart + a.directoryShift));
    Put16(out, static_cast<std::uint32_t>(a.comment.size()));
    out += a.comment;
    out += a.trailing;
    return out;
}

// Every entry of an archive read back, "<kind>" for one that is refused.
std::vector<std::string> ReadAll(const std::string& bytes, std::uint64_t maxBytes = 1u << 24) {
    ZipError error;
    // Open allows up to 100 entries here. An open failure collapses the whole result into a single
    // "<open: ...>" element.
    auto reader = ZipReader::Open(bytes, 100, &error);
    if (!reader)
        return {"<open: " + error.text + ">"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < reader->Entries().size(); ++i) {
        auto data = reader->Read(i, maxBytes, &error);
        // A refused entry shows as its error text in angle brackets, so one bad entry does not
        // hide the others.
        out.push_back(data ? *data : "<" + error.text + ">");
    }
    return out;
}

// Text that is deterministic and compresses well. i * 7919 % 1000 gives 0, 919, 838 for i = 0, 1,
// 2 and repeats every 1000 lines.
std::string Text(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    return text;
}

// Six entries: stored, deflated, empty, a name ending in '/', streamed, and a non-ASCII name. Open
// is given a limit of exactly 6, which must still be accepted.
TEST(ZipReader, ReadsStoredDeflatedEmptyAndStreamedEntries) {
    const std::string text = Text(3000);
    Archive a;
    a.records = {MakeRecord("stored.txt", text, false),
                 MakeRecord("deflated.txt", text),
                 MakeRecord("empty", "", false),
                 MakeRecord("folder/", "", false),
                 Streamed(MakeRecord("streamed.txt", text)),
                 MakeRecord("\xe7\x9a\xae\xe8\x82\xa4/a.png", "skin")};
    a.comment = "made by hand";
    const std::string bytes = Write(a);
    ZipError error;
    auto reader = ZipReader::Open(bytes, 6, &error);
    ASSERT_TRUE(reader) << error.text;
    ASSERT_EQ(reader->Entries().size(), 6u);
    EXPECT_EQ(reader->Entries()[1].name, "deflated.txt");
    EXPECT_EQ(reader->Entries()[1].size, text.size());
    // A packed size below the text size shows that the entry really was deflated.
    EXPECT_LT(reader->Entries()[1].packedSize, text.size());
    EXPECT_EQ(reader->Entries()[5].name, "\xe7\x9a\xae\xe8\x82\xa4/a.png");
    EXPECT_EQ(ReadAll(bytes), (std::vector<std::string>{text, text, "", "", text, "skin"}));
    // An archive of nothing is one.
    EXPECT_EQ(ReadAll(Write(Archive{})), std::vector<std::string>{});
}

// Gives an empty string if the file cannot be read.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The entries as libzip reads them, by index.
std::vector<std::pair<std::string, std::string>> LibzipEntries(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> out;
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &error);
    // A failed open gives no entries, which the caller's ASSERT_FALSE on an empty result catches.
    if (!za)
        return out;
    // Reads each entry whole through libzip. A failed open or short read gives "<bad>" in place of
    // the data.
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t sb;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &sb);
        std::string data(sb.size, '\0');
        zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        const zip_int64_t n = zf ? zip_fread(zf, data.data(), data.size()) : -1;
        if (zf)
            zip_fclose(zf);
        out.emplace_back(sb.name, n == static_cast<zip_int64_t>(data.size()) ? data : "<bad>");
    }
    zip_discard(za);
    return out;
}

// The same pairs from ZipReader, with up to 4096 entries allowed. A refused entry's data is its
// error text, so a mismatch with libzip names the cause.
std::vector<std::pair<std::string, std::string>> ReaderEntries(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    ZipError error;
    auto reader = ZipReader::Open(bytes, 4096, &error);
    EXPECT_TRUE(reader) << error.text;
    if (!reader)
        return out;
    for (std::size_t i = 0; i < reader->Entries().size(); ++i) {
        auto data = reader->Read(i, 1u << 24, &error);
        out.emplace_back(reader->Entries()[i].name, data ? *data : "<" + error.text + ">");
    }
    return out;
}

// Writes a zip with libzip, holding two deflated files, one file set to stored, and an explicit
// folder entry. ZipReader must then return the same names and contents as libzip, for that archive
// and for the default skin package the build produced.
TEST(ZipReader, ReadsWhatLibzipAndCmakeWrite) {
    test::TempDir dir;
    const std::string path = dir.file("libzip.ui");
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    const std::string text = Text(5000), small = "FRAME";
    const std::pair<const char*, const std::string*> files[] = {
        {"frame.png", &small}, {"img/deep/b.txt", &text}, {"stored.txt", &text}};
    for (const auto& [name, data] : files) {
        zip_source_t* src = zip_source_buffer(za, data->data(), data->size(), 0);
        const zip_int64_t index = zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        // Only stored.txt is switched to no compression.
        if (std::string(name) == "stored.txt")
            zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // Adds "img" as an entry of its own, besides the file paths that already run through it.
    ASSERT_GE(zip_dir_add(za, "img", ZIP_FL_ENC_UTF_8), 0);
    ASSERT_EQ(zip_close(za), 0);

    // The default skin as the build packs it: libarchive's zip, sizes after the data.
    const std::string skin = KOV_SKIN_BASE_DIR "/config/defaultskin/defaultskin.ui";
    for (const std::string& file : {path, skin}) {
        SCOPED_TRACE(file);
        const auto expected = LibzipEntries(file);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReaderEntries(FileBytes(file)), expected);
    }
}

// One corruption: the change applied to a sound archive, and the error kind that must follow.
struct Broken {
    const char* name;
    std::function<void(Archive&)> lie;
    ZipErrorKind kind;
};

// Each case starts from a sound three-entry archive (stored, deflated, streamed), makes one change
// and expects Open itself to fail with the given kind, before any entry is read.
TEST(ZipReader, InconsistentArchivesAreRefusedWhole) {
    // The ZIP64 cases write 0xFFFFFFFF as a size or 0xFFFF as a count, the all-ones values the ZIP
    // format reserves for ZIP64, or add a ZIP64 locator. Each must be reported as Zip64, not as
    // NotAZip.
    const Broken cases[] = {
        {"entry count differs", [](Archive& a) { a.count = a.countOnDisk = 4; },
         ZipErrorKind::NotAZip},
        {"counts on disk and in all differ", [](Archive& a) { a.countOnDisk = 1; },
         ZipErrorKind::NotAZip},
        {"directory out of place", [](Archive& a) { a.directoryShift = -1; },
         ZipErrorKind::NotAZip},
        {"bytes after the directory's records", [](Archive& a) { a.directoryTail = "junk"; },
         ZipErrorKind::NotAZip},
        {"second disk", [](Archive& a) { a.disk = 1; }, ZipErrorKind::NotAZip},
        {"entry on a second disk", [](Archive& a) { a.records[1].startDisk = 1; },
         ZipErrorKind::NotAZip},
        {"bytes after the end record", [](Archive& a) { a.trailing = "junk"; },
         ZipErrorKind::NotAZip},
        {"ZIP64 locator", [](Archive& a) { a.zip64Locator = true; }, ZipErrorKind::Zip64},
        {"ZIP64 size", [](Archive& a) { a.records[0].size = 0xFFFFFFFF; }, ZipErrorKind::Zip64},
        {"ZIP64 count", [](Archive& a) { a.count = a.countOnDisk = 0xFFFF; }, ZipErrorKind::Zip64},
        {"local name differs", [](Archive& a) { a.records[1].localName = "other.txt"; },
         ZipErrorKind::NotAZip},
        {"local method differs", [](Archive& a) { a.records[1].localMethod = 0; },
         ZipErrorKind::NotAZip},
        {"local size differs", [](Archive& a) { a.records[1].localSize += 1; },
         ZipErrorKind::NotAZip},
        {"local checksum differs", [](Archive& a) { a.records[0].localCrc ^= 1; },
         ZipErrorKind::NotAZip},
        {"local encryption differs", [](Archive& a) { a.records[0].localFlags = 1; },
         ZipErrorKind::NotAZip},
        {"streamed entry with a wrong local size", [](Archive& a) { a.records[2].localSize = 7; },
         ZipErrorKind::NotAZip},
        {"packed size reaching into the directory",
         [](Archive& a) { a.records[2].packedSize = a.records[2].localPackedSize += 100; },
         ZipErrorKind::NotAZip},
        {"NUL in a name",
         [](Archive& a) { a.records[0].name = a.records[0].localName = std::string("a\0b", 3); },
         ZipErrorKind::NotAZip},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        Archive a;
        a.records = {MakeRecord("a.txt", Text(10), false), MakeRecord("b.txt", Text(500)),
                     Streamed(MakeRecord("c.txt", Text(20)))};
        ASSERT_EQ(ReadAll(Write(a)).size(), 3u);  // sound before the lie
        c.lie(a);
        ZipError error;
        EXPECT_FALSE(ZipReader::Open(Write(a), 100, &error));
        EXPECT_EQ(error.kind, c.kind) << error.text;
    }

    // Every 7th cut of a sound one-entry archive must be refused, both the prefix up to the cut
    // and the rest after it. For example, cut 0 gives an empty prefix and a copy missing only its
    // first byte.
    Archive one;
    one.records = {MakeRecord("a.txt", Text(400))};
    const std::string sound = Write(one);
    ZipError error;
    for (std::size_t cut = 0; cut < sound.size(); cut += 7) {
        EXPECT_FALSE(ZipReader::Open(sound.substr(0, cut), 100, &error)) << cut;
        EXPECT_FALSE(ZipReader::Open(sound.substr(cut + 1), 100, &error)) << cut;
    }
    // 4096 bytes of one letter hold no end record at all.
    EXPECT_FALSE(ZipReader::Open(std::string(4096, 'B'), 100, &error));
    EXPECT_EQ(error.kind, ZipErrorKind::NotAZip);
}

// Open's second argument caps the entry count: exactly 5 entries pass. A stated count of 6 fails
// with TooManyEntries even though only five records exist.
TEST(ZipReader, MoreEntriesThanAllowedAreRefusedBeforeAnyIsRead) {
    Archive a;
    for (int i = 0; i < 5; ++i)
        a.records.push_back(MakeRecord("f" + std::to_string(i), "x", false));
    ZipError error;
    EXPECT_TRUE(ZipReader::Open(Write(a), 5, &error));
    // Even a count that no directory backs is refused for its number alone.
    a.count = a.countOnDisk = 6;
    EXPECT_FALSE(ZipReader::Open(Write(a), 5, &error));
    EXPECT_EQ(error.kind, ZipErrorKind::TooManyEntries);
}

// The headers agree in every case, so Open succeeds and only reading entry 0 fails; entry 1 must
// still read afterwards. Cases whose names begin with "stored" run only for the stored variant and
// those beginning with "deflate" only for the deflated one, while the rest run for both.
TEST(ZipReader, EntriesWhoseDataLiesAreRefused) {
    const std::string text = Text(2000);
    const Broken cases[] = {
        {"stored checksum", [](Archive& a) { a.records[0].crc = a.records[0].localCrc ^= 4; },
         ZipErrorKind::BadData},
        {"stored byte flipped", [](Archive& a) { a.records[0].packed[40] ^= 1; },
         ZipErrorKind::BadData},
        {"deflated byte flipped", [](Archive& a) { a.records[0].packed[40] ^= 0x5A; },
         ZipErrorKind::BadData},
        {"stated size smaller", [](Archive& a) { a.records[0].size = a.records[0].localSize -= 1; },
         ZipErrorKind::BadData},
        {"stated size larger", [](Archive& a) { a.records[0].size = a.records[0].localSize += 1; },
         ZipErrorKind::BadData},
        {"stored sizes differ",
         [](Archive& a) {
             // Dropping the last stored byte and lowering both packed sizes by one leaves packed
             // data one byte shorter than the stated unpacked size.
             a.records[0].packed.pop_back();
             a.records[0].packedSize = a.records[0].localPackedSize -= 1;
         },
         ZipErrorKind::BadData},
        {"deflate stream cut short",
         [](Archive& a) {
             // Half a deflate stream, with both packed sizes matching the cut, so only the data is
             // short.
             a.records[0].packed.resize(a.records[0].packed.size() / 2);
             a.records[0].packedSize = a.records[0].localPackedSize =
                 static_cast<std::uint32_t>(a.records[0].packed.size());
         },
         ZipErrorKind::BadData},
        {"bytes after the deflate stream",
         [](Archive& a) {
             // Four bytes after the end of the deflate stream, counted in both packed sizes.
             a.records[0].packed += "tail";
             a.records[0].packedSize = a.records[0].localPackedSize += 4;
         },
         ZipErrorKind::BadData},
        {"bzip2", [](Archive& a) { a.records[0].method = a.records[0].localMethod = 12; },
         ZipErrorKind::UnsupportedMethod},
        {"encrypted", [](Archive& a) { a.records[0].flags = a.records[0].localFlags = 1; },
         ZipErrorKind::Encrypted},
        {"AES", [](Archive& a) { a.records[0].method = a.records[0].localMethod = 99; },
         ZipErrorKind::Encrypted},
    };
    for (const bool deflate : {false, true}) {
        for (const Broken& c : cases) {
            // find(...) == 0 tests for a prefix of the case name.
            const bool stored = std::string(c.name).find("stored") == 0;
            const bool deflated = std::string(c.name).find("deflate") == 0;
            if ((stored && deflate) || (deflated && !deflate))
                continue;
            SCOPED_TRACE(std::string(c.name) + (deflate ? ", deflated" : ", stored"));
            Archive a;
            a.records = {MakeRecord("data.txt", text, deflate), MakeRecord("good.txt", "good")};
            c.lie(a);
            const std::string bytes = Write(a);
            ZipError error;
            auto reader = ZipReader::Open(bytes, 100, &error);
            ASSERT_TRUE(reader) << error.text;  // the headers agree: only the data lies
            EXPECT_FALSE(reader->Read(0, 1u << 24, &error));
            EXPECT_EQ(error.kind, c.kind) << error.text;
            // The second, untouched entry still reads after the first one failed.
            EXPECT_EQ(reader->Read(1, 1u << 24, &error), "good");
        }
    }
}

// 17 MiB of zeros deflates to under 64 KiB. A read capped at 16 MiB must stop with TooLarge, and a
// cap of 17 << 20 = 17,825,792 bytes returns all of it.
TEST(ZipReader, UnpackingStopsAtTheStatedSizeAndTheCap) {
    // A bomb in small: 17 MiB of zeros packs into kilobytes.
    const std::string zeros(17u << 20, '\0');
    Archive bomb;
    bomb.records = {MakeRecord("zeros", zeros)};
    ASSERT_LT(bomb.records[0].packed.size(), 64u << 10);
    const std::string packed = Write(bomb);
    ZipError error;
    auto reader = ZipReader::Open(packed, 100, &error);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->Read(0, 16u << 20, &error));
    EXPECT_EQ(error.kind, ZipErrorKind::TooLarge);
    const auto whole = reader->Read(0, 17u << 20, &error);
    ASSERT_TRUE(whole) << error.text;
    EXPECT_EQ(*whole, zeros);

    // The same data claiming 100 bytes is refused once the 101st unpacks.
    bomb.records[0].size = bomb.records[0].localSize = 100;
    // Only the stated size changes, in both headers, so Open still succeeds. The 16 MiB cap is far
    // above 100, so the failure must be BadData from the stated size, not TooLarge.
    const std::string lying = Write(bomb);
    reader = ZipReader::Open(lying, 100, &error);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->Read(0, 16u << 20, &error));
    EXPECT_EQ(error.kind, ZipErrorKind::BadData);
}

}  // namespace
}  // namespace kov::vantle

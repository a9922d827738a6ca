// A zip archive held in memory, read without libzip: the skin packages' reader where libzip is
// not at hand (the Windows build has zlib alone). It reads what skin packages are made of and
// nothing more: one disk, stored (0) and deflated (8) entries, sizes below 4 GiB.
//
// Open reads the central directory and checks every entry's place: its local header where the
// directory says, agreeing with it (name, method, and the sizes and checksum unless they
// follow the data), and its data inside the archive before the directory. ZIP64, split
// archives and encrypted directories are refused; an encrypted entry is listed as such and
// never read. Read unpacks one entry and holds it to its stated size and CRC-32, never
// unpacking more than one byte past that size, so that a lying entry costs bounded memory.
// Names are handed out as stored: what they may name is the caller's to judge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kov::vantle {

enum class ZipErrorKind {
    NotAZip,            // no end of central directory, or the directory is inconsistent
    Zip64,              // ZIP64 records or a field that defers to them
    TooManyEntries,     // more entries than the caller allows
    Encrypted,          // an encrypted entry was asked for
    UnsupportedMethod,  // neither stored nor deflated
    TooLarge,           // the entry's stated size is over the caller's cap
    BadData,            // the data does not unpack to its stated size and checksum
};

struct ZipError {
    ZipErrorKind kind = ZipErrorKind::NotAZip;
    std::string text;
};

struct ZipEntry {
    std::string name;  // the stored bytes (UTF-8 when the archive says so); never holds a NUL
    std::uint16_t method = 0;
    bool encrypted = false;
    std::uint32_t crc32 = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t size = 0;        // unpacked, as the central directory states it
    std::uint64_t dataOffset = 0;  // where its packed data starts in the archive
};

class ZipReader {
public:
    // Reads the directory of the archive in `archive`, which must outlive the reader. More
    // than maxEntries entries are refused before any of them is read.
    static std::optional<ZipReader> Open(std::string_view archive, std::size_t maxEntries,
                                         ZipError* error);

    const std::vector<ZipEntry>& Entries() const { return m_entries; }

    // The bytes of entry `index`, unpacked and checked; an entry whose stated size is over
    // maxBytes is refused before anything is unpacked.
    std::optional<std::string> Read(std::size_t index, std::uint64_t maxBytes,
                                    ZipError* error) const;

private:
    ZipReader(std::string_view archive, std::vector<ZipEntry> entries)
        : m_archive(archive), m_entries(std::move(entries)) {}

    std::string_view m_archive;
    std::vector<ZipEntry> m_entries;
};

}  // namespace kov::vantle

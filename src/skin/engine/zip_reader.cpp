/*
 * Reads a zip archive held in memory without copying it: the reader keeps a view into the caller's
 * bytes plus the list of entries. Open finds the end record by scanning back from the tail and
 * refuses ZIP64 and split archives. It then walks the central directory one record at a time,
 * checking bounds before each read, and passes each record to PlaceEntry to check the entry's
 * local header. Read slices an entry's packed bytes at the offset PlaceEntry found, unpacks them,
 * and checks the length and CRC-32. Every failure yields an empty optional and fills error when
 * one is given.
 */
#include "skin/engine/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

namespace kov::vantle {
namespace {

// Record signatures, and the fixed lengths of the records, not counting the variable name, extra
// and comment fields that follow them.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr std::size_t kMaxCommentBytes = 0xFFFF;

// General purpose flag bits and compression methods; any encryption bit, or kMethodAes, marks an
// entry encrypted.
constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;
constexpr std::uint16_t kFlagStrongEncryption = 1u << 6;
constexpr std::uint16_t kFlagMaskedDirectory = 1u << 13;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kMethodAes = 99;

// Little-endian reads: the bytes 0x34 then 0x12 give 0x1234. They check no bounds, so each caller
// keeps at+1 (or at+3) inside the view.
std::uint16_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t U32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(U16(b, at)) |
           (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

// Fills error when one is given and yields an empty optional of the caller's type, so each failure
// is a single return.
template <typename T>
std::optional<T> Fail(ZipError* error, ZipErrorKind kind, const char* text) {
    if (error) {
        error->kind = kind;
        error->text = text;
    }
    return std::nullopt;
}

// The end of central directory record: the last one whose comment reaches exactly to the end
// of the archive.
std::optional<std::size_t> FindEnd(std::string_view archive) {
    if (archive.size() < kEndBytes)
        return std::nullopt;
    // A record with no comment sits at size - 22, and a comment of up to 0xFFFF bytes pushes it
    // back at most that far. For example, in a 100-byte archive with a 10-byte comment, the record
    // at 68 matches, since 68 + 22 + 10 = 100.
    const std::size_t last = archive.size() - kEndBytes;
    const std::size_t first = last > kMaxCommentBytes ? last - kMaxCommentBytes : 0;
    // Counting down from last means the first match found is the one nearest the end; the comment
    // length read at at+20 stays inside the view because at <= last.
    for (std::size_t at = last + 1; at-- > first;) {
        if (U32(archive, at) == kEndOfDirectory &&
            at + kEndBytes + U16(archive, at + 20) == archive.size())
            return at;
    }
    return std::nullopt;
}

// Checks the local header of an entry against its central directory record and finds where
// its data starts; the data must end before the central directory.
std::optional<ZipEntry> PlaceEntry(std::string_view archive, std::uint64_t directoryStart,
                                   std::uint64_t localOffset, std::uint16_t flags, ZipEntry entry,
                                   ZipError* error) {
    // directoryStart lies at or below the end record, so this keeps all 30 fixed header bytes
    // readable.
    if (localOffset + kLocalHeaderBytes > directoryStart)
        return Fail<ZipEntry>(error, ZipErrorKind::NotAZip, "local header out of place");
    const auto at = static_cast<std::size_t>(localOffset);
    if (U32(archive, at) != kLocalHeader)
        return Fail<ZipEntry>(error, ZipErrorKind::NotAZip, "no local header where listed");
    const std::uint16_t localFlags = U16(archive, at + 6);
    const std::size_t nameBytes = U16(archive, at + 26);
    const std::size_t extraBytes = U16(archive, at + 28);
    const std::uint64_t dataOffset = localOffset + kLocalHeaderBytes + nameBytes + extraBytes;
    // Testing dataOffset first keeps directoryStart - dataOffset from wrapping; the data's
    // packedSize bytes must then fit between its start and the directory.
    if (dataOffset > directoryStart || entry.packedSize > directoryStart - dataOffset)
        return Fail<ZipEntry>(error, ZipErrorKind::NotAZip, "entry data out of place");
    if (archive.substr(at + kLocalHeaderBytes, nameBytes) != entry.name)
        return Fail<ZipEntry>(error, ZipErrorKind::NotAZip, "local and central names differ");
    if (U16(archive, at + 8) != entry.method ||
        (localFlags & kFlagEncrypted) != (flags & kFlagEncrypted))
        return Fail<ZipEntry>(error, ZipErrorKind::NotAZip, "local and central headers differ");
    // An encrypted directory masks the local values; data written before its sizes were known
    // leaves them zero and states them after the data.
    if (!(flags & kFlagMaskedDirectory)) {
        const bool deferred = localFlags & kFlagDataDescriptor;
        const std::uint64_t central[] = {entry.crc32, entry.packedSize, entry.size};
        const std::uint64_t local[] = {U32(archive, at + 14), U32(archive, at + 18),
                                       U32(archive, at + 22)};
        // The CRC, packed size and size must each match, except that a zero local value is
        // accepted when the local header sets the data-descriptor flag.
        for (int i = 0; i < 3; ++i)
            if (local[i] != central[i] && !(deferred && local[i] == 0))
                return Fail<ZipEntry>(error, ZipErrorKind::NotAZip,
                                      "local and central sizes differ");
    }
    entry.dataOffset = dataOffset;
    return entry;
}

std::uint32_t Crc32(const std::string& bytes) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // Sizes stay below 4 GiB (no ZIP64), so one call per entry is enough; chunked for uInt.
    std::size_t done = 0;
    while (done < bytes.size()) {
        // For example, a 3 GiB entry takes three calls, each continuing from the running crc.
        const auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), n);
        done += n;
    }
    return static_cast<std::uint32_t>(crc);
}

// Inflates raw deflate data into out, whose size is one byte more than the entry states: the
// stream must end, use all of its packed bytes and fill all but that byte.
bool Inflate(std::string_view packed, std::string* out) {
    z_stream z{};
    // Negative window bits select raw deflate with no zlib or gzip header, which is how zip
    // entries store it.
    if (::inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    // Both sizes fit in uInt: without ZIP64 each is below 4 GiB.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out->data());
    z.avail_out = static_cast<uInt>(out->size());
    int status = Z_OK;
    // Runs until inflate stops returning Z_OK: at the stream's end, on a full output buffer, or on
    // bad data.
    while (status == Z_OK)
        status = ::inflate(&z, Z_FINISH);
    // For a stated size of 100 the buffer holds 101 bytes. A stream that ends after exactly 100
    // bytes leaves avail_out at 1; a longer one fills the spare byte and fails; a shorter one
    // leaves more than 1.
    const bool whole = status == Z_STREAM_END && z.avail_in == 0 && z.avail_out == 1;
    ::inflateEnd(&z);
    return whole;
}

}  // namespace

std::optional<ZipReader> ZipReader::Open(std::string_view archive, std::size_t maxEntries,
                                         ZipError* error) {
    const std::optional<std::size_t> end = FindEnd(archive);
    if (!end)
        return Fail<ZipReader>(error, ZipErrorKind::NotAZip, "no end of central directory");
    // A ZIP64 locator sits directly before the end record, so finding its signature there is
    // enough to refuse the archive.
    if (*end >= kZip64LocatorBytes && U32(archive, *end - kZip64LocatorBytes) == kZip64Locator)
        return Fail<ZipReader>(error, ZipErrorKind::Zip64, "ZIP64 archive");
    const std::uint16_t disk = U16(archive, *end + 4);
    const std::uint16_t directoryDisk = U16(archive, *end + 6);
    const std::uint16_t diskEntries = U16(archive, *end + 8);
    const std::uint16_t count = U16(archive, *end + 10);
    const std::uint32_t directoryBytes = U32(archive, *end + 12);
    const std::uint32_t directoryStart = U32(archive, *end + 16);
    // Fields of all ones defer to ZIP64 records, so they are refused rather than read as sizes or
    // offsets.
    if (disk == 0xFFFF || directoryDisk == 0xFFFF || count == 0xFFFF ||
        directoryBytes == 0xFFFFFFFF || directoryStart == 0xFFFFFFFF)
        return Fail<ZipReader>(error, ZipErrorKind::Zip64, "ZIP64 archive");
    // Only a single-disk archive whose disk entry count equals the total is read.
    if (disk != 0 || directoryDisk != 0 || diskEntries != count)
        return Fail<ZipReader>(error, ZipErrorKind::NotAZip, "split archive");
    if (count > maxEntries)
        return Fail<ZipReader>(error, ZipErrorKind::TooManyEntries, "too many entries");
    // The directory must end exactly where the end record starts, which also keeps every directory
    // read below *end.
    if (static_cast<std::uint64_t>(directoryStart) + directoryBytes != *end)
        return Fail<ZipReader>(error, ZipErrorKind::NotAZip, "central directory out of place");

    std::vector<ZipEntry> entries;
    entries.reserve(count);
    std::size_t at = directoryStart;
    for (std::uint16_t i = 0; i < count; ++i) {
        // *end - at never wraps: at starts at directoryStart, and each step is checked to stay
        // within *end.
        if (*end - at < kCentralHeaderBytes || U32(archive, at) != kCentralHeader)
            return Fail<ZipReader>(error, ZipErrorKind::NotAZip, "broken central directory");
        const std::uint16_t flags = U16(archive, at + 8);
        const std::size_t nameBytes = U16(archive, at + 28);
        // The name, extra field and comment lengths; a record is 46 fixed bytes plus these.
        const std::size_t variable = nameBytes + U16(archive, at + 30) + U16(archive, at + 32);
        if (*end - at - kCentralHeaderBytes < variable)
            return Fail<ZipReader>(error, ZipErrorKind::NotAZip, "broken central directory");
        ZipEntry entry;
        entry.method = U16(archive, at + 10);
        entry.crc32 = U32(archive, at + 16);
        const std::uint32_t packedSize = U32(archive, at + 20);
        const std::uint32_t size = U32(archive, at + 24);
        const std::uint16_t startDisk = U16(archive, at + 34);
        const std::uint32_t localOffset = U32(archive, at + 42);
        if (packedSize == 0xFFFFFFFF || size == 0xFFFFFFFF || localOffset == 0xFFFFFFFF ||
            startDisk == 0xFFFF)
            return Fail<ZipReader>(error, ZipErrorKind::Zip64, "ZIP64 entry");
        if (startDisk != 0)
            return Fail<ZipReader>(error, ZipErrorKind::NotAZip, "split archive");
        entry.packedSize = packedSize;
        entry.size = size;
        // The masked-directory flag counts as encryption too, so such an entry is listed but never
        // read.
        entry.encrypted =
            (flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagMaskedDirectory)) ||
            entry.method == kMethodAes;
        entry.name.assign(archive.substr(at + kCentralHeaderBytes, nameBytes));
        if (entry.name.find('\0') != std::string::npos)
            return Fail<ZipReader>(error, ZipErrorKind::NotAZip, "a name holds a NUL byte");
        std::optional<ZipEntry> placed =
            PlaceEntry(archive, directoryStart, localOffset, flags, std::move(entry), error);
        // PlaceEntry has already filled error, so the failure is passed up unchanged.
        if (!placed)
            return std::nullopt;
        entries.push_back(std::move(*placed));
        at += kCentralHeaderBytes + variable;
    }
    // The records must use up the stated directory size exactly; any leftover bytes fail.
    if (at != *end)
        return Fail<ZipReader>(error, ZipErrorKind::NotAZip, "central directory size differs");
    return ZipReader(archive, std::move(entries));
}

std::optional<std::string> ZipReader::Read(std::size_t index, std::uint64_t maxBytes,
                                           ZipError* error) const {
    if (index >= m_entries.size())
        return Fail<std::string>(error, ZipErrorKind::NotAZip, "no such entry");
    const ZipEntry& entry = m_entries[index];
    // Encryption is checked before the method, so a kMethodAes entry reports Encrypted.
    if (entry.encrypted)
        return Fail<std::string>(error, ZipErrorKind::Encrypted, "encrypted entry");
    if (entry.method != kMethodStored && entry.method != kMethodDeflated)
        return Fail<std::string>(error, ZipErrorKind::UnsupportedMethod, "unsupported method");
    // The cap is applied to the stated size before anything is allocated, and the checks that
    // follow hold the data to that size.
    if (entry.size > maxBytes)
        return Fail<std::string>(error, ZipErrorKind::TooLarge, "entry too large");
    // Open bounded dataOffset and packedSize to lie before the directory, so this slice never runs
    // past the view.
    const std::string_view packed = m_archive.substr(static_cast<std::size_t>(entry.dataOffset),
                                                     static_cast<std::size_t>(entry.packedSize));
    std::string bytes;
    if (entry.method == kMethodStored) {
        // A stored entry is copied as it is, so its packed and unpacked sizes must be equal.
        if (entry.packedSize != entry.size)
            return Fail<std::string>(error, ZipErrorKind::BadData, "stored sizes differ");
        bytes.assign(packed);
    } else {
        // One byte of room more than stated: longer data is caught without holding more.
        bytes.assign(static_cast<std::size_t>(entry.size) + 1, '\0');
        if (!Inflate(packed, &bytes))
            return Fail<std::string>(error, ZipErrorKind::BadData,
                                     "data does not inflate to its size");
        bytes.pop_back();
    }
    // Both methods are held to the checksum, computed over the unpacked bytes.
    if (Crc32(bytes) != entry.crc32)
        return Fail<std::string>(error, ZipErrorKind::BadData, "checksum mismatch");
    return bytes;
}

}  // namespace kov::vantle

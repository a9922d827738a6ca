// Skin packages are outside input, and on Windows the zip reader is what reads them. Whatever
// an archive's bytes, the reader either refuses it or lists entries that lie inside it, and
// hands out an entry's bytes only when they are exactly its stated size, within the cap asked
// for, and match its checksum. Where libzip reads the same archive, an entry both of them read
// holds the same name, size and bytes: the reader may refuse more, never read otherwise.
#include <zip.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_file.h"
#include "skin/engine/zip_reader.h"

namespace {

using kov::vantle::ZipError;
using kov::vantle::ZipErrorKind;
using kov::vantle::ZipReader;

struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};

std::optional<std::string> LibzipRead(zip_t* za, std::size_t index, std::uint64_t size) {
    std::unique_ptr<zip_file_t, ZipFileCloser> zf(::zip_fopen_index(za, index, 0));
    if (!zf)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        const zip_int64_t n = ::zip_fread(zf.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
        if (got > size)
            return std::nullopt;
    }
    if (got != size)
        return std::nullopt;
    bytes.resize(got);
    return bytes;
}

bool Ascii(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A cap on the entries and on each entry small enough that the fuzzer reaches both.
    constexpr std::size_t kMaxEntries = 16;
    constexpr std::uint64_t kMaxBytes = 64 << 10;

    ZipError error;
    const std::optional<ZipReader> reader = ZipReader::Open(bytes, kMaxEntries, &error);
    if (!reader)
        return 0;
    const auto& entries = reader->Entries();
    if (entries.size() > kMaxEntries)
        std::abort();

    const std::string& path = kov::fuzz::WriteInput("archive.zip", data, size);
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> za(::zip_open(path.c_str(), ZIP_RDONLY, &code));
    // libzip weighs every end record it finds; where it settles on another one, the two
    // read different archives and are not compared.
    if (za && ::zip_get_num_entries(za.get(), 0) != static_cast<zip_int64_t>(entries.size()))
        za.reset();

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (entry.name.find('\0') != std::string::npos)
            std::abort();
        if (entry.dataOffset > size || entry.packedSize > size - entry.dataOffset)
            std::abort();
        const std::optional<std::string> read = reader->Read(i, kMaxBytes, &error);
        if (!read) {
            if (entry.encrypted && error.kind != ZipErrorKind::Encrypted)
                std::abort();
            if (entry.size > kMaxBytes && !entry.encrypted &&
                (entry.method == 0 || entry.method == 8) && error.kind != ZipErrorKind::TooLarge)
                std::abort();
            continue;
        }
        if (entry.encrypted || entry.size > kMaxBytes || read->size() != entry.size)
            std::abort();
        const uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(read->data()),
                                  static_cast<uInt>(read->size()));
        if (static_cast<std::uint32_t>(crc) != entry.crc32)
            std::abort();

        if (!za)
            continue;
        zip_stat_t sb;
        ::zip_stat_init(&sb);
        if (::zip_stat_index(za.get(), i, 0, &sb) != 0)
            continue;
        if ((sb.valid & ZIP_STAT_SIZE) && sb.size != entry.size)
            std::abort();
        if ((sb.valid & ZIP_STAT_NAME) && Ascii(entry.name) && entry.name != sb.name)
            std::abort();
        const std::optional<std::string> theirs = LibzipRead(za.get(), i, entry.size);
        if (theirs && *theirs != *read)
            std::abort();
    }
    return 0;
}

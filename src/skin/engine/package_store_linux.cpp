// Skin packages on Linux: archives read with libzip; paths start at "/".
#include <sys/stat.h>
#include <zip.h>

#include "skin/engine/package_store_platform.h"

namespace kov::vantle {
namespace {

struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};

class LibzipArchive final : public PackageArchive {
public:
    LibzipArchive(zip_t* za, std::size_t count) : m_zip(za), m_count(count) {}

    std::size_t Count() const override { return m_count; }

    bool Entry(std::size_t index, PackageEntryInfo* info) override {
        zip_stat_t sb;
        zip_stat_init(&sb);
        if (zip_stat_index(m_zip.get(), index, 0, &sb) != 0 || !(sb.valid & ZIP_STAT_NAME) ||
            !(sb.valid & ZIP_STAT_SIZE))
            return false;
        info->name = sb.name;
        info->size = sb.size;
        info->encrypted =
            (sb.valid & ZIP_STAT_ENCRYPTION_METHOD) && sb.encryption_method != ZIP_EM_NONE;
        return true;
    }

    bool Read(std::size_t index, std::uint64_t size, std::string* bytes) override {
        std::unique_ptr<zip_file_t, ZipFileCloser> zf(zip_fopen_index(m_zip.get(), index, 0));
        if (!zf)
            return false;
        // One byte of room more than the stated size: data longer than stated is caught
        // without ever holding more than that.
        bytes->assign(static_cast<std::size_t>(size) + 1, '\0');
        std::size_t got = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(zf.get(), bytes->data() + got, bytes->size() - got);
            if (n < 0)
                return false;  // inflate error or checksum mismatch
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
            if (got > size)
                return false;
        }
        if (got != size)
            return false;
        bytes->resize(got);
        return true;
    }

private:
    std::unique_ptr<zip_t, ZipCloser> m_zip;
    std::size_t m_count;
};

}  // namespace

std::unique_ptr<PackageArchive> OpenPackageArchive(const std::string& file,
                                                   const PackageLimits& limits, MountError* error) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = MountError::NotAFile;
        return nullptr;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limits.maxPackageBytes) {
        *error = MountError::TooLarge;
        return nullptr;
    }
    // No ZIP_CHECKCONS: it refuses sound archives of common writers (data descriptors after
    // the data, as libarchive writes them). Every entry is read through to its checksum,
    // which catches what the check would.
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> za(zip_open(file.c_str(), ZIP_RDONLY, &code));
    const zip_int64_t count = za ? zip_get_num_entries(za.get(), 0) : -1;
    if (count < 0) {
        *error = MountError::NotAZip;
        return nullptr;
    }
    if (static_cast<std::uint64_t>(count) > limits.maxEntries) {
        *error = MountError::TooManyEntries;
        return nullptr;
    }
    return std::make_unique<LibzipArchive>(za.release(), static_cast<std::size_t>(count));
}

std::string PlatformPathForm(const std::string& path) {
    return path;
}

std::size_t AbsoluteRootLength(const std::string& path) {
    return !path.empty() && path.front() == '/' ? 1 : 0;
}

}  // namespace kov::vantle

// Skin packages are outside input: a skin folder can come from anyone. Whatever an archive's
// bytes, mounting it either refuses it whole, leaving the store as it was, or mounts files
// that keep within the limits, answer only under the package's own folder by normalised
// names, and read back exactly the bytes the archive holds. Each input is mounted by a store
// with the usual limits and by one with limits small enough that the fuzzer reaches them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "fuzz_file.h"
#include "skin/engine/package_store.h"

namespace {

using kov::vantle::MountError;
using kov::vantle::PackageLimits;
using kov::vantle::ZipPackageStore;

struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// A package mounted before every input, in a folder of its own, so that a refusal can be
// seen to leave what was there.
struct Resident {
    std::string file, folder;
    const std::string path = "frame.png";
    const std::string bytes = "resident frame";
};

const Resident& TheResident() {
    static const Resident resident = [] {
        Resident r;
        r.folder = "/dev/shm/kov-fuzz-" + std::to_string(::getpid()) + "-resident";
        r.file = r.folder + "/resident.ui";
        ::mkdir(r.folder.c_str(), 0700);
        int error = 0;
        zip_t* za = ::zip_open(r.file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!za)
            std::abort();
        zip_source_t* src = ::zip_source_buffer(za, r.bytes.data(), r.bytes.size(), 0);
        if (!src || ::zip_file_add(za, r.path.c_str(), src, 0) < 0)
            std::abort();
        if (::zip_close(za) != 0)
            std::abort();
        return r;
    }();
    return resident;
}

// An entry name as the package's folder would hold it: backslashes are separators, "." and
// empty parts fall away. False for a name that is absolute or climbs, which no mounted
// package may hold; *out is empty for a name that is nothing but dots and separators.
bool Harmless(const std::string& raw, std::string* out) {
    std::string name = raw;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    out->clear();
    if (!name.empty() && name.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".") {
            if (!out->empty())
                *out += '/';
            *out += part;
        }
        start = end + 1;
    }
    return true;
}

bool ReadEntry(zip_t* za, zip_uint64_t index, zip_uint64_t size, std::string* out) {
    zip_file_t* zf = ::zip_fopen_index(za, index, 0);
    if (!zf)
        return false;
    out->assign(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = ::zip_fread(zf, out->data() + got, out->size() - got);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
        if (got > size) {
            ok = false;
            break;
        }
    }
    ::zip_fclose(zf);
    out->resize(got);
    return ok && got == size;
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            names.insert(e->d_name);
        ::closedir(dir);
    }
    return names;
}

void Check(const PackageLimits& limits, const std::string& file, const std::string& folder) {
    const Resident& resident = TheResident();
    ZipPackageStore store(limits);
    if (store.Mount(0, resident.file) != 1)
        std::abort();
    const int mounted = store.Mount(0, file);
    if (mounted != 0 && mounted != 1)
        std::abort();
    if ((mounted == 1) != (store.LastError() == MountError::None))
        std::abort();

    // What was there before stays, whatever became of the input.
    if (store.PackageCount() != static_cast<std::size_t>(1 + mounted))
        std::abort();
    const std::string* kept = store.Find(resident.folder + "/" + resident.path);
    if (!kept || *kept != resident.bytes)
        std::abort();

    // The archive as libzip itself reads it.
    int error = 0;
    Zip za(::zip_open(file.c_str(), ZIP_RDONLY, &error));
    if (!za) {
        if (mounted)
            std::abort();  // mounted what libzip cannot open
        return;
    }
    const zip_int64_t count = ::zip_get_num_entries(za.get(), 0);
    if (mounted && (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries))
        std::abort();

    std::set<std::string> names;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t sb;
        ::zip_stat_init(&sb);
        if (::zip_stat_index(za.get(), index, 0, &sb) != 0 || !(sb.valid & ZIP_STAT_NAME)) {
            if (mounted)
                std::abort();
            continue;
        }
        const std::string raw = sb.name;
        std::string name;
        const bool harmless = Harmless(raw, &name);
        // Skins name their files by paths as unruly as the entries; the names as they stand
        // are looked up too. Relative ones belong to the default package, and there is none.
        if (!raw.empty() && raw.front() != '/' && store.Find(raw))
            std::abort();
        const std::string* byRaw = store.Find(folder + "/" + raw);
        if (mounted && raw.find('\\') == std::string::npos &&
            byRaw != store.Find(folder + "/" + name))
            std::abort();
        if (!mounted) {
            // A refused archive answers for none of its names, not even the harmless ones.
            if (harmless && !name.empty() && store.Find(folder + "/" + name))
                std::abort();
            continue;
        }
        if (!harmless || name.empty() || raw.size() > limits.maxNameBytes)
            std::abort();
        if (raw.back() == '/' || raw.back() == '\\')
            continue;  // a folder holds nothing
        if (!names.insert(name).second)
            std::abort();  // two entries, one file
        if ((sb.valid & ZIP_STAT_ENCRYPTION_METHOD) && sb.encryption_method != ZIP_EM_NONE)
            std::abort();
        if (!(sb.valid & ZIP_STAT_SIZE) || sb.size > limits.maxEntryBytes)
            std::abort();
        std::string bytes;
        if (!ReadEntry(za.get(), index, sb.size, &bytes))
            std::abort();  // the store read it through to its checksum
        total += bytes.size();
        if (total > limits.maxTotalBytes)
            std::abort();

        const std::string full = folder + "/" + name;
        const std::string* found = store.Find(full);
        if (!found || *found != bytes)
            std::abort();
        if (store.GetPackedSize(0, full) != static_cast<std::int64_t>(bytes.size()))
            std::abort();
        std::string back(bytes.size() + 1, '\x5A');
        if (!store.ReadPacked(0, full, back.data(), back.size()))
            std::abort();
        if (back.compare(0, bytes.size(), bytes) != 0 || back.back() != '\x5A')
            std::abort();
        if (!bytes.empty() && store.ReadPacked(0, full, back.data(), bytes.size() - 1))
            std::abort();
    }
    if (!mounted)
        return;

    // A name the archive does not hold is not answered for.
    const std::string absent = "kov-fuzz-absent";
    if (!names.count(absent) && store.Find(folder + "/" + absent))
        std::abort();
    // As the default package, it answers its names relative as well.
    store.SetDefaultPackage(0, file);
    for (const std::string& name : names)
        if (store.Find(name) != store.Find(folder + "/" + name))
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& file = kov::fuzz::WriteInput("skin.ui", data, size);
    const std::string folder = file.substr(0, file.rfind('/'));

    Check(PackageLimits{}, file, folder);
    PackageLimits small;
    small.maxPackageBytes = 8 << 10;
    small.maxEntryBytes = 4 << 10;
    small.maxTotalBytes = 16 << 10;
    small.maxEntries = 8;
    small.maxNameBytes = 64;
    Check(small, file, folder);

    // Nothing of a package is ever unpacked beside it.
    if (Listing(folder) != std::set<std::string>{".", "..", "skin.ui"})
        std::abort();
    return 0;
}

/*
 * Keeps the cells of a simulated drive in a backing file and serves logical reads and writes
 * through the model's address map. Open makes sure the file exists and reaches the physical size.
 * Read and Write walk a request one sector piece at a time: runs of mapped addresses go to the
 * file in one transfer, and limbo sectors get the fill byte or a cached copy. The cache is a ring
 * of sector slots indexed by sector number, and m_lastWriteEnd feeds the sequential rule. The
 * physical helpers bypass the map, filling and digesting the file directly.
 */
#include "sim/sim_store.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/platform_file.h"

namespace kov {

std::unique_ptr<SimStore> SimStore::Open(const SimModel& model, std::string* error) {
    // The runtime folder is created only for the default file; a named file's folder must already
    // exist.
    std::string path = model.file.empty() ? model.DefaultFile("") : model.file;
    if (model.file.empty()) {
        std::string dir = UserRuntimeFolder("kov-udisk-sim");
        if (!MakePrivateFolders(dir, error))
            return nullptr;
    }
    FileError failure;
    std::unique_ptr<PlatformFile> file = PlatformFile::OpenAlways(path, &failure);
    if (!file) {
        if (error)
            *error = path + ": " + failure.text;
        return nullptr;
    }
    const std::optional<std::uint64_t> size = file->Size();
    // Only grows the file. A file that is already larger keeps its size, and when the size cannot
    // be read no resize is tried.
    if (size && *size < model.PhysicalSize() && !file->Resize(model.PhysicalSize())) {
        if (error)
            *error =
                path + ": cannot grow it to " + std::to_string(model.PhysicalSize()) + " bytes";
        return nullptr;
    }
    return std::unique_ptr<SimStore>(new SimStore(model, std::move(file)));
}

SimStore::SimStore(SimModel model, std::unique_ptr<PlatformFile> file)
    : m_model(std::move(model)), m_file(std::move(file)) {
    // One slot per whole sector of the cache size; UINT64_MAX marks a free slot. cache=0 gives no
    // slots, and every cache method then finds nothing or does nothing.
    const std::size_t slots = static_cast<std::size_t>(m_model.cache / kSimSector);
    m_cacheData.resize(slots * kSimSector);
    m_cacheSector.assign(slots, UINT64_MAX);
}

SimStore::~SimStore() = default;

bool SimStore::ReadCells(std::uint64_t offset, void* buffer, std::size_t length) {
    // A sparse file shorter than its cells: what lies past its end reads as zeros.
    const std::optional<std::size_t> got = m_file->ReadUpTo(buffer, length, offset);
    if (!got)
        return false;
    // Bytes past the end of the file are zeroed, so a short file reads like cells that were never
    // written.
    std::memset(static_cast<char*>(buffer) + *got, 0, length - *got);
    return true;
}

// Slots are reused in ring order, oldest first: with 4 slots, the fifth sector written takes slot
// 0 and removes its old sector from the index. Dropping an earlier copy of the same sector keeps
// one slot per sector, though the ring still advances.
void SimStore::CacheWrite(std::uint64_t sector, const unsigned char* data) {
    if (m_cacheSector.empty())
        return;
    CacheDrop(sector);
    const std::size_t slot = m_cacheNext;
    m_cacheNext = (m_cacheNext + 1) % m_cacheSector.size();
    if (m_cacheSector[slot] != UINT64_MAX)
        m_cacheSlot.erase(m_cacheSector[slot]);
    m_cacheSector[slot] = sector;
    m_cacheSlot[sector] = slot;
    std::memcpy(&m_cacheData[slot * kSimSector], data, kSimSector);
}

void SimStore::CacheDrop(std::uint64_t sector) {
    if (auto it = m_cacheSlot.find(sector); it != m_cacheSlot.end()) {
        m_cacheSector[it->second] = UINT64_MAX;
        m_cacheSlot.erase(it);
    }
}

// The decision covers the whole request. cache_skip=zero passes by only all-zero requests, while
// const passes by any request of one repeated byte; an empty request is taken.
bool SimStore::CacheTakes(std::uint64_t offset, const unsigned char* data,
                          std::size_t length) const {
    if (m_cacheSector.empty())
        return false;
    if (m_model.cacheMaxIo && length > m_model.cacheMaxIo)
        return false;
    // m_lastWriteEnd moves on every write, cached or not, so "the previous one" is any previous
    // write.
    if (m_model.cacheSequential && offset != m_lastWriteEnd)
        return false;
    if (m_model.cacheSkip != SimModel::CacheSkip::None && length > 0) {
        const unsigned char first = data[0];
        if (m_model.cacheSkip == SimModel::CacheSkip::Constant || first == 0) {
            if (std::all_of(data, data + length, [first](unsigned char c) { return c == first; }))
                return false;
        }
    }
    return true;
}

const unsigned char* SimStore::CacheFind(std::uint64_t sector) const {
    auto it = m_cacheSlot.find(sector);
    return it == m_cacheSlot.end() ? nullptr : &m_cacheData[it->second * kSimSector];
}

// Limbo addresses are served one sector piece at a time, so each piece can come from its own cache
// slot. For example, 1024 bytes from logical 3G+256 on a drive with 2G real cells take pieces of
// 256, 512 and 256 bytes.
bool SimStore::Read(std::uint64_t offset, void* buffer, std::size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    for (std::size_t done = 0; done < length;) {
        std::uint64_t logical = offset + done;
        std::size_t chunk = std::min<std::size_t>(length - done, kSimSector - logical % kSimSector);
        std::uint64_t phys = 0;
        if (!m_model.Map(logical, &phys)) {
            if (const unsigned char* cached = CacheFind(logical / kSimSector))
                std::memcpy(out + done, cached + logical % kSimSector, chunk);
            else
                std::memset(out + done, m_model.limbo == SimModel::Limbo::Ones ? 0xFF : 0x00,
                            chunk);
        } else {
            // Real cells follow one another up to the end of the real cells (or of the period
            // of a drive that repeats its addresses): one transfer serves the whole run.
            chunk = static_cast<std::size_t>(
                std::min<std::uint64_t>(length - done, m_model.PhysicalSize() - phys));
            // Counts transfers to the file; a run stops at the end of the real cells or of the
            // wrap period, and the next address starts a new run.
            ++m_fileTransfers;
            if (!ReadCells(phys, out + done, chunk))
                return false;
        }
        done += chunk;
    }
    return true;
}

bool SimStore::Write(std::uint64_t offset, const void* buffer, std::size_t length) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    // The cache decision is made once, before m_lastWriteEnd moves, so cache_seq compares against
    // the end of the previous write.
    const bool cached = CacheTakes(offset, in, length);
    m_lastWriteEnd = offset + length;
    for (std::size_t done = 0; done < length;) {
        std::uint64_t logical = offset + done;
        std::size_t chunk = std::min<std::size_t>(length - done, kSimSector - logical % kSimSector);
        std::uint64_t phys = 0;
        // A piece that overlaps the worn range by even one byte is dropped whole. With
        // bad=1000-2000, a write to sector 1 (bytes 512 to 1023) loses all 512 bytes.
        const bool bad = logical < m_model.badEnd && logical + chunk > m_model.badStart;
        if (bad) {
            // worn cells take nothing
        } else if (m_model.Map(logical, &phys)) {
            // One transfer for the run of real cells, as for reads, stopping short of the
            // first sector that holds worn cells.
            std::uint64_t run =
                std::min<std::uint64_t>(length - done, m_model.PhysicalSize() - phys);
            // The run stops at the start of the sector holding badStart, so the next piece goes
            // through the worn test. With bad=1000-2000, a 4096-byte write from 0 stores 512
            // bytes, then drops the piece at 512.
            const std::uint64_t firstWorn = m_model.badStart / kSimSector * kSimSector;
            if (m_model.badEnd > m_model.badStart && logical < firstWorn)
                run = std::min(run, firstWorn - logical);
            chunk = static_cast<std::size_t>(run);
            ++m_fileTransfers;
            if (!m_file->WriteAllAt(in + done, chunk, phys))
                return false;
        } else if (!cached) {
            // Gone to missing cells; a copy the cache held of this sector is stale now.
            CacheDrop(logical / kSimSector);
        } else {
            // A partial sector keeps the rest of what the drive would read there.
            unsigned char sector[kSimSector];
            const std::uint64_t first = logical / kSimSector * kSimSector;
            // The whole sector is read through Read, which gives its cached copy or the limbo
            // fill, and the new bytes are merged over it.
            if (chunk != kSimSector && !Read(first, sector, kSimSector))
                return false;
            std::memcpy(sector + logical % kSimSector, in + done, chunk);
            CacheWrite(first / kSimSector, sector);
        }
        done += chunk;
    }
    return true;
}

// The physical helpers use file offsets directly, bypassing the address map, the cache, the worn
// range and the transfer count.
bool SimStore::ReadPhysical(std::uint64_t offset, void* buffer, std::size_t length) {
    return ReadCells(offset, buffer, length);
}

bool SimStore::WritePhysical(std::uint64_t offset, const void* buffer, std::size_t length) {
    return m_file->WriteAllAt(buffer, length, offset);
}

// With stride 0, the whole physical size is filled in 1 MiB chunks. With a stride, a 4 KiB chunk
// goes at each multiple of it, so stride 1M writes 4 KiB at 0, 1M, 2M and so on and leaves the
// rest untouched. The last chunk is cut at the physical size.
bool SimStore::FillPhysical(std::uint32_t seed, std::uint64_t stride) {
    const std::uint64_t size = m_model.PhysicalSize();
    const std::size_t chunkSize = stride ? 4096 : (1u << 20);
    if (stride == 0)
        stride = chunkSize;
    std::vector<unsigned char> chunk(chunkSize);
    // The state depends only on the seed, so equal seeds write equal bytes.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::uint64_t off = 0; off < size; off += stride) {
        for (std::size_t i = 0; i < chunk.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(&chunk[i], &state, 8);
        }
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - off));
        if (!m_file->WriteAllAt(chunk.data(), n, off))
            return false;
    }
    return true;
}

// Each nonzero 4 KiB block is hashed together with its offset, so a hole and a zero block count
// alike, and moving data changes the digest. A failed read returns 0.
std::uint64_t SimStore::PhysicalDigest() {
    constexpr std::size_t kBlock = 4096;
    const std::uint64_t size = m_model.PhysicalSize();
    std::vector<unsigned char> chunk(1 << 20);
    std::uint64_t h = kSimFnvBasis;
    std::uint64_t next = 0;  // every block before it has been looked at
    // Holes read as zeros and zero blocks do not count, so only the data ranges are read,
    // whole blocks each once.
    for (auto [dataFrom, dataTo] : m_file->DataRanges(size)) {
        // Ranges are widened to whole blocks, and next keeps a block shared by two ranges from
        // being hashed twice. Ranges [0,5000) and [6000,9000) cover blocks 0 and 4096, then only
        // block 8192.
        const std::uint64_t from = std::max(next, dataFrom / kBlock * kBlock);
        const std::uint64_t to = std::min(size, (dataTo + kBlock - 1) / kBlock * kBlock);
        for (std::uint64_t off = from; off < to; off += chunk.size()) {
            std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), to - off));
            if (!ReadCells(off, chunk.data(), n))
                return 0;
            for (std::size_t b = 0; b < n; b += kBlock) {
                std::size_t len = std::min(kBlock, n - b);
                bool zero = std::all_of(chunk.begin() + static_cast<std::ptrdiff_t>(b),
                                        chunk.begin() + static_cast<std::ptrdiff_t>(b + len),
                                        [](unsigned char c) { return c == 0; });
                if (zero)
                    continue;
                std::uint64_t at = off + b;
                h = SimFnv1a(h, reinterpret_cast<const unsigned char*>(&at), sizeof at);
                h = SimFnv1a(h, chunk.data() + b, len);
            }
        }
        // next only grows, so the ranges are taken to come in rising order.
        next = std::max(next, to);
    }
    return h;
}

}  // namespace kov

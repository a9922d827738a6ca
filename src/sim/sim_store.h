// The cells of a simulated drive: its backing file, the controller's cache of writes to
// missing cells, and the tools' raw access to the real cells (fill, digest). The address
// model it applies is sim_model.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/sim_model.h"

namespace kov {

class PlatformFile;

// Physical storage of a simulated drive: applies the model to reads and writes on the
// backing file. Shared by the in-process drive and the FUSE rig of the tools.
class SimStore {
public:
    // Opens (creating if needed, sparse) the backing file of the model.
    static std::unique_ptr<SimStore> Open(const SimModel& model, std::string* error);
    ~SimStore();

    const SimModel& Model() const { return m_model; }
    // Logical I/O through the model (no fault injection, no latency).
    bool Read(std::uint64_t offset, void* buffer, std::size_t length);
    bool Write(std::uint64_t offset, const void* buffer, std::size_t length);
    // How many transfers to and from the backing file Read and Write have made: one for each
    // run of consecutive real cells, whatever its length.
    std::uint64_t FileTransfers() const { return m_fileTransfers; }
    // Raw access to the real cells, for tests and tools.
    bool ReadPhysical(std::uint64_t offset, void* buffer, std::size_t length);
    bool WritePhysical(std::uint64_t offset, const void* buffer, std::size_t length);
    // Fills real cells with bytes drawn from seed (the "user's files"): every cell, or with a
    // stride the first 4 KiB of every stride bytes (enough for the 1 MiB-aligned samples).
    bool FillPhysical(std::uint32_t seed, std::uint64_t stride = 0);
    // Digest of the content of every real cell (FNV-1a 64 over offset and data of each
    // 4 KiB block that is not all zeros), independent of where the file has holes.
    std::uint64_t PhysicalDigest();

private:
    SimStore(SimModel model, std::unique_ptr<PlatformFile> file);
    // The controller's cache of writes to missing cells, one 512-byte sector a slot, oldest
    // evicted first; a sector written again moves to the newest slot.
    void CacheWrite(std::uint64_t sector, const unsigned char* data);
    void CacheDrop(std::uint64_t sector);
    // Whether the controller's cache takes a write request at all (its size, its content, where
    // it lies next to the previous one).
    bool CacheTakes(std::uint64_t offset, const unsigned char* data, std::size_t length) const;
    const unsigned char* CacheFind(std::uint64_t sector) const;
    // Reads real cells from the backing file.
    bool ReadCells(std::uint64_t offset, void* buffer, std::size_t length);

    SimModel m_model;
    std::unique_ptr<PlatformFile> m_file;
    std::vector<unsigned char> m_cacheData;
    std::vector<std::uint64_t> m_cacheSector;  // sector held by each slot; UINT64_MAX: free
    std::unordered_map<std::uint64_t, std::size_t> m_cacheSlot;
    std::size_t m_cacheNext = 0;
    std::uint64_t m_lastWriteEnd = UINT64_MAX;
    std::uint64_t m_fileTransfers = 0;
};

}  // namespace kov

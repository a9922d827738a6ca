// Simulated drives: a counterfeit (or sound) flash drive modelled over a sparse file.
//
// The address model is the one of cheap counterfeit controllers: the drive claims
// `reported` bytes; a logical address maps to the physical cell (address mod `module`)
// when the controller ignores high address bits, and physical cells at or beyond `real`
// do not exist (limbo: writes vanish, reads give zeros or 0xFF). Faults can be injected
// per request, and every request can be given a latency.
//
// A drive is described by a text: a preset name ("sound", "counterfeit", "limbo") or
// comma-separated settings, for example "reported=8G,real=2G,module=2G,latency=1ms".
// Sizes take K, M, G or T (powers of 1024) or plain bytes. Settings:
//   reported, real, module      sizes (real defaults to reported, module to none)
//   limbo=zero|ones             what missing cells read
//   cache=SIZE                  the controller keeps the last SIZE bytes written to missing
//                               cells and serves reads of those addresses from them, so a
//                               check that reads back too soon sees its writes kept
//   bad=START-END               logical range of worn cells: they keep their old content
//                               whatever is written
//   latency=N[us|ms]            added to every request
//   fail_read=N, fail_write=N   the N-th read / write request (from 1) fails once
//   vanish=N                    every request from the N-th on fails: the drive was pulled
//   ro                          write-protected medium
//   busy                        another program holds the volume: the lock fails
//   nogeometry                  the drive reports no cluster geometry
//   file=PATH                   backing file (default: a file per description in the
//                               runtime folder, so data survives between processes)
//   label=TEXT, vendor=TEXT, product=TEXT
// The volume path of a simulated drive is "sim:" followed by its description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/volume_device.h"

namespace kov {

class PlatformFile;

constexpr const char* kSimPrefix = "sim:";
// A simulated drive's sector, and the revision its device strings report.
constexpr std::uint32_t kSimSector = 512;
constexpr const char* kSimRevision = "1.00";
// Lists simulated drives for discovery: descriptions separated by ';'.
constexpr const char* kSimulateEnv = "KOV_UDISK_SIMULATE";

struct SimModel {
    enum class Limbo { Zeros, Ones };

    std::uint64_t reported = 0;
    std::uint64_t real = 0;
    std::uint64_t module = 0;  // 0: no wrap-around
    Limbo limbo = Limbo::Zeros;
    std::uint64_t cache = 0;  // bytes of recent writes to missing cells kept and read back
    std::uint64_t badStart = 0, badEnd = 0;  // [badStart, badEnd) takes no writes
    std::uint32_t latencyUs = 0;
    std::int64_t failRead = 0, failWrite = 0, vanish = 0;  // 0: never
    bool readOnly = false;
    bool busy = false;
    bool noGeometry = false;
    std::string file;
    std::string label = "KOVSIM";
    std::string vendor = "KovSim";
    std::string product;

    // Parses a description; nullopt with *error set when it is malformed.
    static std::optional<SimModel> Parse(const std::string& description, std::string* error);

    // Physical cell of a logical byte; false when it falls into limbo.
    bool Map(std::uint64_t logical, std::uint64_t* physical) const;
    // Bytes of real cells the drive can reach: min(real, module).
    std::uint64_t PhysicalSize() const;
    // The backing file used when none is named.
    std::string DefaultFile(const std::string& description) const;
};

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
    const unsigned char* CacheFind(std::uint64_t sector) const;

    SimModel m_model;
    std::unique_ptr<PlatformFile> m_file;
    std::vector<unsigned char> m_cacheData;
    std::vector<std::uint64_t> m_cacheSector;  // sector held by each slot; UINT64_MAX: free
    std::unordered_map<std::uint64_t, std::size_t> m_cacheSlot;
    std::size_t m_cacheNext = 0;
    std::uint64_t m_fileTransfers = 0;
};

// The volume backend of a "sim:" path, with fault injection and latency.
std::unique_ptr<VolumeBackend> OpenSimulatedVolume(const std::string& volumePath,
                                                   std::string* error);
bool IsSimulatedPath(const std::string& volumePath);
// The same drive without its injected faults (fail_read, fail_write, vanish): the drive as it
// is when plugged in again, which is what a recovery journal must name.
std::string WithoutInjectedFaults(const std::string& volumePath);
// The "sim:" paths named by KOV_UDISK_SIMULATE, in order.
std::vector<std::string> SimulatedDrivesFromEnvironment();

}  // namespace kov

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
//   cache_max_io=SIZE           the cache takes only write requests of at most SIZE bytes;
//                               larger ones pass it by (and drop what it held of their sectors)
//   cache_skip=zero|const       the cache ignores write requests whose bytes are all zero, or
//                               all one value: a fresh drive reads zeros almost everywhere
//   cache_seq                   the cache takes only writes that continue the previous one
//   real_at=start|end           where the real memory lies in the address space: at the start
//                               (default), or at the top with the missing part below it
//   bad=START-END               logical range of worn cells: they keep their old content
//                               whatever is written
//   latency=N[us|ms]            added to every request
//   fail_read=N, fail_write=N   the N-th read / write request (from 1) fails once
//   vanish=N                    every request from the N-th on fails: the drive was pulled
//   kill_at=N                   the process ends at once, as if killed, at the N-th request
//                               (before serving it): a test's chosen moment, not the clock's
//   hold_at=N, hold=PATH        at the N-th request the drive creates the file PATH and waits
//                               until it is gone before serving it: a test learns that the
//                               moment has come, acts, and lets the drive go on
//   ro                          write-protected medium
//   busy                        another program holds the volume: the lock fails
//   nogeometry                  the drive reports no cluster geometry
//   file=PATH                   backing file (default: a file per description in the
//                               runtime folder, so data survives between processes)
//   label=TEXT, vendor=TEXT, product=TEXT
// The volume path of a simulated drive is "sim:" followed by its description.
// Exit status of a process that kill_at ended, as a shell reports a SIGKILL.
constexpr int kSimKilledExit = 137;
//
// This header is the description and its address model alone: parsing and mapping touch no
// file. The cells behind the model are sim_store.h; the volume backend is sim_drive.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kov {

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
    enum class CacheSkip { None, Zero, Constant };

    std::uint64_t cache = 0;       // bytes of recent writes to missing cells kept and read back
    std::uint64_t cacheMaxIo = 0;  // 0: writes of any size are cached
    CacheSkip cacheSkip = CacheSkip::None;
    bool cacheSequential = false;            // only writes that continue the previous one
    bool realAtEnd = false;                  // real cells are the top `real` bytes
    std::uint64_t badStart = 0, badEnd = 0;  // [badStart, badEnd) takes no writes
    std::uint32_t latencyUs = 0;
    std::int64_t failRead = 0, failWrite = 0, vanish = 0;  // 0: never
    std::int64_t killAt = 0, holdAt = 0;                   // 0: never
    std::string holdFile;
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

// FNV-1a 64, continued from hash over length bytes: what names a model's default backing
// file and digests the content of its cells. Start from kSimFnvBasis.
constexpr std::uint64_t kSimFnvBasis = 1469598103934665603ull;
std::uint64_t SimFnv1a(std::uint64_t hash, const unsigned char* data, std::size_t length);

}  // namespace kov

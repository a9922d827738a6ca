// The recovery journal of a run. Before a run changes its first block it writes down what
// it needs to undo itself: which volume, and each sample's offset and original block. Each
// batch of samples reaches stable storage before any of its blocks is written to the drive,
// and the journal is removed once every block is back. If the process is killed, the power
// fails or the drive is pulled out, the journal puts the user's blocks back later.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kov {

class CUDiskDevice;
class PlatformFile;

// Overrides where journals live (tests, portable installs).
constexpr const char* kStateDirEnv = "KOV_UDISK_STATE_DIR";
// The folder set by UseJournalDirectory, else $KOV_UDISK_STATE_DIR, else the platform's own
// (PlatformJournalDirectory). A relative
// $KOV_UDISK_STATE_DIR is returned as it is; writers and readers refuse it.
std::string JournalDirectory();
// The journal folder as one absolute path with every symbolic link followed, so that a check
// and a later recovery, started from any folder, meet in the same place. A folder that does
// not exist yet resolves through its nearest existing parent. nullopt with *error set for a
// relative folder, or one that is not a folder.
std::optional<std::string> ResolveJournalDirectory(std::string* error);
// Where journals live when nothing else says: $XDG_STATE_HOME/kov-udisk/journals, else
// ~/.local/state/kov-udisk/journals on Linux; %LOCALAPPDATA%\kov-udisk\journals on Windows
// (journal_folder_linux.cpp, journal_folder_win.cpp).
std::string PlatformJournalDirectory();
// Pins the folder JournalDirectory answers for the rest of the process.
void UseJournalDirectory(const std::string& dir);

constexpr std::uint32_t kIdentityBlocks = 16;  // the first 64 KiB, never sampled by a run

// What tells one volume from another: its size and the content of its first 64 KiB (boot
// sector, superblock, volume serial), which a check never samples.
struct VolumeIdentity {
    std::string devicePath;  // where the volume was; a hint for finding it, never proof
    std::uint64_t volumeSize = 0;
    std::uint64_t fileSystemSize = 0;
    std::uint32_t regionCrc[kIdentityBlocks] = {};
};

// The journal's own path, as the journal keeps it: a simulated drive as it is named, anything
// else resolved to an absolute path without symbolic links (a relative name or a link says
// nothing once the check is over); as given when it cannot be resolved.
std::string ResolveVolumePath(const std::string& devicePath);

// A write cut off by a power loss or a kill may leave a block part old and part new, a
// sector at a time: the journal keeps the CRC of each sector of what it writes, so that such a
// block is still known for what the run left there.
constexpr std::size_t kJournalSector = 512;
constexpr std::size_t kJournalSectors = 8;  // of a 4096-byte block

struct JournalRecord {
    std::uint64_t offset = 0;    // the sample's offset in the plan
    std::uint64_t ioOffset = 0;  // where its block is read and written
    std::int32_t pattern = 0;
    std::uint32_t scrambledCrc = 0;
    // CRC-32 of each 512-byte sector of the block written for the sample; all 0 when unknown
    // (journals of format 1).
    std::uint32_t scrambledSectorCrc[kJournalSectors] = {};
    std::vector<std::uint8_t> original;
};

// A journal belongs to its check while the check runs: the writer holds a lock on the file
// from its creation to its removal (a process that dies lets go of it), and readers leave
// a held journal alone.
class JournalWriter {
public:
    // Creates a new journal file in dir (made private to the user when missing); dir must be
    // an absolute path. The journal keeps identity.devicePath resolved (ResolveVolumePath),
    // whatever its length. The file appears under its final name complete and held.
    static std::unique_ptr<JournalWriter> Create(const std::string& dir,
                                                 const VolumeIdentity& identity,
                                                 std::uint32_t blockSize,
                                                 std::uint32_t sampleCount, std::string* error);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Adds the record of the next sample in plan order, with its original block and the block
    // that will be written in its place (nullptr: the sectors of it are not kept); durable
    // only after Commit.
    bool Append(std::uint64_t offset, std::uint64_t ioOffset, std::int32_t pattern,
                std::uint32_t scrambledCrc, const std::uint8_t* original,
                const std::uint8_t* scrambled);
    // Makes every appended record durable, then says so in the journal, durably.
    bool Commit();
    // Every block is back on the drive: the journal goes.
    bool Remove();
    const std::string& Path() const { return m_path; }
    std::uint32_t Committed() const { return m_committed; }

private:
    JournalWriter() = default;
    std::string m_path;
    std::string m_dir;
    std::unique_ptr<PlatformFile> m_file;
    std::uint32_t m_blockSize = 0;
    std::uint32_t m_sampleCount = 0;
    std::uint32_t m_appended = 0;
    std::uint32_t m_committed = 0;
    std::uint32_t m_headerCrc = 0;
    std::size_t m_recordsOffset = 0;
};

struct Journal {
    std::string path;
    VolumeIdentity identity;
    std::uint32_t blockSize = 0;
    std::uint32_t sampleCount = 0;
    std::uint64_t createdAt = 0;  // seconds since the epoch
    std::vector<JournalRecord> records;  // committed records, in plan order
    std::uint64_t fileDevice = 0;  // the journal file itself, as it was read
    std::uint64_t fileInode = 0;
};

// What a journal file is to a reader.
enum class JournalState {
    Usable,    // an interrupted check to put back
    Running,   // its check is still running (or another recovery is applying it)
    Gone,      // removed meanwhile: its check ended
    Unusable,  // not a regular file, truncated, damaged, edited or of another format
};
// What --recover and the start-up offer say of a held journal.
constexpr const char* kJournalRunning = "a check of this volume is running";

// Reads and checks a journal without ever blocking (a FIFO or a device under a journal's name
// is refused unopened). Anything but Usable answers nullopt with *error saying why.
std::optional<Journal> LoadJournal(const std::string& path, std::string* error,
                                   JournalState* state = nullptr);
// The journal files in dir, oldest first; none for a relative dir.
std::vector<std::string> ListJournals(const std::string& dir);

// The identity of the volume behind an open device.
bool ReadVolumeIdentity(CUDiskDevice& device, std::uint64_t fileSystemSize,
                        VolumeIdentity* identity);

enum class VolumeMatch { Same, Different, Unreadable };
// Whether the open device holds the journal's volume, as the interrupted run left it: the
// same size and first 64 KiB, and every journaled block holding its own record's original or
// the block written for it, whole or (a write cut off) sector by sector. A drive that repeats
// its addresses shares one cell between samples; the journal shows which (a sample that read
// back another one's block, or the same original in one batch), and a block may then hold
// what any sample of its cell left there. *why says what differs.
VolumeMatch MatchJournalVolume(const Journal& journal, CUDiskDevice& device, std::string* why);

struct RecoveryResult {
    enum Outcome { Recovered, Absent, Refused, Busy, Running, Failed } outcome = Failed;
    std::size_t restored = 0;
    std::size_t failed = 0;
    std::string message;
};
// Puts every journaled block back on the volume at devicePath, newest first, after checking
// that it is the journal's volume; removes the journal when all are back. The journal is
// held meanwhile; one held by a running check is left alone (Running).
RecoveryResult RecoverVolume(const Journal& journal, const std::string& devicePath);

}  // namespace kov

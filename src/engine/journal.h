// The recovery journal of a run, as a file. Before a run changes its first block it writes
// down what it needs to undo itself: which volume, and each sample's offset and original
// block. Each batch of samples reaches stable storage before any of its blocks is written to
// the drive, and the journal is removed once every block is back. If the process is killed,
// the power fails or the drive is pulled out, the journal puts the user's blocks back later
// (journal_recovery.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/journal_folder.h"
#include "engine/journal_format.h"

namespace kov {

class PlatformFile;

// The journal's own path, as the journal keeps it: a target of a registered volume kind as it is
// named, anything else resolved to an absolute path without symbolic links (a relative name or a
// link says nothing once the check is over); as given when it cannot be resolved.
std::string ResolveVolumePath(const std::string& devicePath);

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
                                                 std::uint32_t blockSize, std::uint32_t sampleCount,
                                                 std::string* error);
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
    std::size_t m_pathLength = 0;  // of the device path the journal keeps
};

// What a journal file is to a reader.
enum class JournalState {
    Usable,    // an interrupted check to put back
    Running,   // its check is still running (or another recovery is applying it)
    Gone,      // removed meanwhile: its check ended
    Unusable,  // not a regular file, truncated, damaged, edited or of another format
};
// How a check's failure says that its recovery journal could not be written (the start of
// CheckReport::deviceError then): every block it had changed is put back, but nothing more
// may be changed without a journal.
constexpr const char* kJournalUnwritable = "cannot write the recovery journal";
inline bool IsJournalFailure(const std::string& deviceError) {
    return deviceError.rfind(kJournalUnwritable, 0) == 0;
}

// What --recover and the start-up offer say of a held journal.
constexpr const char* kJournalRunning = "a check of this volume is running";

// Reads and checks a journal without ever blocking (a FIFO or a device under a journal's name
// is refused unopened). Anything but Usable answers nullopt with *error saying why.
std::optional<Journal> LoadJournal(const std::string& path, std::string* error,
                                   JournalState* state = nullptr);
// The journal files in dir, oldest first; none for a relative dir or one that is not private
// to the user (IsPrivateFolder).
std::vector<std::string> ListJournals(const std::string& dir);

}  // namespace kov
